// The popup menu: Qt's own, in the desktop's style, opened without waiting for it to close.
#include "toolkit/core/Backend.h"
#include "toolkit/qt/Accessible.h"
#include "toolkit/qt/Form.h"
#include "toolkit/qt/Resources.h"

#include <QActionGroup>
#include <QCursor>
#include <QMenu>
#include <QPainter>
#include <QPointer>

#include <algorithm>

namespace toolkit::qt {

namespace {
QPointer<QMenu> openMenu;

QIcon SwatchIcon(COLORREF colour)
{
    QPixmap square(16, 16);
    square.fill(ColourOf(colour));
    QPainter p(&square);
    p.setPen(QColor(0, 0, 0));
    p.drawRect(0, 0, 15, 15);
    return QIcon(square);
}

using Items = std::shared_ptr<const std::vector<MenuItem>>;

void Fill(QMenu& menu, const std::vector<MenuItem>& items, const Items& whole)
{
    // Items with a mark are choices of one kind: shown as such, one marked at a time.
    QActionGroup* choices = nullptr;
    if (std::any_of(items.begin(), items.end(), [](const MenuItem& i) { return i.Checked != False; })) {
        choices = new QActionGroup(&menu);
        choices->setExclusive(true);
    }
    for (const MenuItem& item : items) {
        if (item.Separator) {
            menu.addSeparator();
            continue;
        }
        QAction* action;
        if (!item.Items.empty()) {
            QMenu* sub = menu.addMenu(Latin1(item.Caption));
            Fill(*sub, item.Items, whole);
            action = sub->menuAction();
        } else {
            action = menu.addAction(Latin1(item.Caption));
            // The item lives as long as the menu's copy of the items, which the connection keeps.
            QObject::connect(action, &QAction::triggered, [&item, whole] { Dispatch(item.Click); });
            if (choices) {
                action->setCheckable(true);
                action->setChecked(item.Checked != False);
                choices->addAction(action);
            }
        }
        action->setEnabled(item.Enabled != False);
        if (item.AccessibleName.empty())
            SetSpokenName(*action, Latin1(MenuText(item.Caption)), Latin1(item.Caption).section(QLatin1Char('\t'), 1));
        else
            SetSpokenName(*action, Latin1(item.AccessibleName), QString());
        if (item.Swatch)
            action->setIcon(SwatchIcon(*item.Swatch));
    }
}
} // namespace

} // namespace toolkit::qt

namespace toolkit::backend {

void PopupMenu(Form& form, std::shared_ptr<const std::vector<MenuItem>> items, std::optional<POINT> at)
{
    qt::FormPeer* peer = qt::PeerOf(form);
    // A menu closed but not yet deleted (that waits for the loop) is no longer open.
    if ((qt::openMenu && qt::openMenu->isVisible()) || !peer || items->empty())
        return;
    QWidget* window = peer->Widget();
    auto* menu = new QMenu(window);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    qt::Fill(*menu, *items, items);
    qt::openMenu = menu;
    menu->popup(at ? window->mapToGlobal(QPoint(at->x, at->y)) : QCursor::pos());
}

} // namespace toolkit::backend
