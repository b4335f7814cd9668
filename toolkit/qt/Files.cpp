// The save dialog: Qt's own, opened without waiting for it to close, so the window's events go on.
#include "toolkit/Files.h"
#include "toolkit/core/Backend.h"
#include "toolkit/qt/Form.h"
#include "toolkit/qt/Resources.h"

#include <QFile>
#include <QFileDialog>
#include <QPointer>
#include <QStringList>

#include <vector>

namespace toolkit {

namespace {
QPointer<QFileDialog> openDialog;

QString Filter(const FileType& type)
{
    return qt::Latin1(type.Name) + QStringLiteral(" (*.") + qt::Latin1(type.Extension) + QStringLiteral(")");
}
} // namespace

void AskSaveFile(Form& form, const std::string& title, const std::vector<FileType>& types,
                 const std::string& suggestedName, SaveChosen chosen)
{
    qt::FormPeer* peer = qt::PeerOf(form);
    if (openDialog || !peer || types.empty())
        return;
    auto* dialog = new QFileDialog(peer->Widget(), qt::Latin1(title));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    // Qt's own dialog: the same on every desktop, and no desktop service to wait on.
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    QStringList filters;
    for (const FileType& type : types)
        filters << Filter(type);
    dialog->setNameFilters(filters);
    // A name typed without an extension takes the chosen type's here, so the dialog asks before it
    // replaces a file of that name.
    dialog->setDefaultSuffix(qt::Latin1(types.front().Extension));
    std::vector<QString> suffixes;
    for (const FileType& type : types)
        suffixes.push_back(qt::Latin1(type.Extension));
    QObject::connect(dialog, &QFileDialog::filterSelected, [dialog, filters, suffixes](const QString& filter) {
        const qsizetype i = filters.indexOf(filter);
        if (i >= 0)
            dialog->setDefaultSuffix(suffixes[static_cast<std::size_t>(i)]);
    });
    dialog->selectFile(qt::Latin1(suggestedName));
    QObject::connect(dialog, &QFileDialog::fileSelected, [dialog, filters, chosen](const QString& file) {
        const int type = static_cast<int>(filters.indexOf(dialog->selectedNameFilter()));
        const std::string path = QFile::encodeName(file).toStdString();
        Dispatch([chosen, path, type] { chosen(path, type < 0 ? 0 : type); });
    });
    openDialog = dialog;
    dialog->open();
}

} // namespace toolkit
