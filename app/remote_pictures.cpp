#include "app/remote_pictures.h"

namespace rimbota {

QImage KeyPicture(const QString& name, bool hover) {
    return QImage(QStringLiteral(":/pictures/key_%1%2.bmp").arg(name, hover ? "_over" : ""));
}

QImage KeyPicture2x(const QString& name, bool hover) {
    return QImage(QStringLiteral(":/pictures/key_%1%2@2x.png").arg(name, hover ? "_over" : ""));
}

QIcon LogImage(int index) {
    static const char* names[] = {"log_error", "log_ok",     "log_arrow",
                                  "log_lock",  "log_search", "log_warning"};
    if (index < 0 || index > 5)
        return {};
    return QIcon(QStringLiteral(":/pictures/%1.png").arg(names[index]));
}

QIcon ProgramIcon() {
    QIcon icon;
    for (int size : {16, 22, 32, 48, 64, 128, 256})
        icon.addFile(QStringLiteral(":/pictures/rimbota_%1.png").arg(size), QSize(size, size));
    return icon;
}

} // namespace rimbota
