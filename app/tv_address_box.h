#pragma once

// The first run's question: the TV's address, with a search for TVs on the
// network running meanwhile.

#include <QString>
#include <optional>

class QWidget;

namespace rimbota {

struct TvAddressAnswer {
    QString address;
    QString kind; // the kind of TV a search found there ("ws", say); empty else
};

// Shown modal to parent; nothing when the user cancels or closes it.
// discoverProgram: what finds TVs (JSON lines of rimbota-discover); empty
// for rimbota-discover beside this program.
std::optional<TvAddressAnswer> AskTvAddress(QWidget* parent, const QString& discoverProgram);

} // namespace rimbota
