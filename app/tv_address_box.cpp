#include "app/tv_address_box.h"

#include "app/translation.h"
#include "app/tv_finder.h"
#include "settings/settings_schema.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QCoreApplication>
#include <QInputDialog>
#include <QLineEdit>
#include <utility>
#include <vector>

namespace rimbota {

// The first-run question. The box is there at once with the usual address;
// meanwhile the TVs on the network are searched for, and the first one found
// takes the box's place while the user has not typed.
std::optional<TvAddressAnswer> AskTvAddress(QWidget* parent, const QString& discoverProgram) {
    QInputDialog box(parent);
    box.setWindowTitle(WindowText("Samsung D5500"));
    box.setLabelText(WindowText("Input Samsung Tv IP"));
    box.setInputMode(QInputDialog::TextInput);
    box.setTextValue(QString(kDefaultTvHost.data()));
    box.setWindowFlag(Qt::WindowStaysOnTopHint);
    QLineEdit* edit = box.findChild<QLineEdit*>();
    if (edit) {
        // Wide enough that the window manager shows the title whole, with
        // room for its buttons (the box's layout sizes the box by its field).
        edit->setMinimumWidth(
            std::max(280, box.fontMetrics().horizontalAdvance(box.windowTitle()) + 160));
        edit->setMaxLength(255);
        edit->selectAll();
    }
    TvFinder finder(discoverProgram.isEmpty()
                        ? QCoreApplication::applicationDirPath() + "/rimbota-discover"
                        : discoverProgram);
    // The TVs found, in order; the first fills the box, the others wait in a
    // list under it.
    std::vector<std::pair<QString, QString>> found; // address, protocol
    auto* others = new QComboBox(&box);
    others->setObjectName("FoundTvs");
    others->setAccessibleName(WindowText("TVs found"));
    others->hide();
    if (auto* layout = qobject_cast<QBoxLayout*>(box.layout()); layout && edit)
        layout->insertWidget(layout->indexOf(edit) + 1, others);
    QObject::connect(others, &QComboBox::activated, &box, [&](int index) {
        if (edit && index >= 0 && std::size_t(index) < found.size()) {
            box.setTextValue(found[std::size_t(index)].first);
            edit->selectAll();
        }
    });
    QObject::connect(&finder, &TvFinder::found, &box,
                     [&](const QString& address, const QString& name, const QString& protocol) {
                         for (const auto& f : found)
                             if (f.first == address)
                                 return;
                         found.emplace_back(address, protocol);
                         others->addItem(name.isEmpty() ? address
                                                        : QString("%1  %2").arg(address, name));
                         if (found.size() == 2)
                             others->show();
                         if (found.size() > 1 || !edit || edit->isModified())
                             return; // what the user typed is never replaced
                         box.setTextValue(address);
                         edit->selectAll();
                     });
    finder.Start();
    const bool accepted = box.exec() == QDialog::Accepted;
    finder.Stop();
    if (!accepted)
        return std::nullopt;
    // The kind of the TV chosen goes with its address.
    TvAddressAnswer answer{box.textValue(), {}};
    for (const auto& [address, protocol] : found)
        if (address == answer.address.trimmed())
            answer.kind = protocol;
    return answer;
}

} // namespace rimbota
