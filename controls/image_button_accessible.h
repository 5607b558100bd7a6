#pragma once

// What screen readers see of a picture key: a push button with a name and a
// Press action, instead of an unnamed client area.

namespace rimbota {

// Installs the interface for every TImageButton; once is enough.
void InstallImageButtonAccessibility();

} // namespace rimbota
