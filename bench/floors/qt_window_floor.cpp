// The floor of the remote's start: a plain Qt Widgets window of the remote's
// size, borderless and on top like it, holding one line edit with text (so
// fonts are loaded), shown at once.
#include <QApplication>
#include <QLineEdit>
#include <QWidget>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QWidget window(nullptr, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    window.resize(470, 287);
    auto* edit = new QLineEdit(QStringLiteral("develop"), &window);
    edit->setGeometry(24, 24, 209, 32);
    window.show();
    return app.exec();
}
