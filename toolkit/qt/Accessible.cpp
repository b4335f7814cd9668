/*
 * Gives Qt's accessibility layer an interface for widgets that stand for a Control and for menu
 * actions with a spoken name, and looks after keyboard focus and the ring that marks it.
 * InstallAccessibility registers Factory, which chooses the interface; texts and states are then
 * read from the control or action at each call. Reachable is the shared test behind states,
 * presses and where focus may rest. Changed names and descriptions gather through
 * NoteAccessibleChange until SendAccessibleChanges reports them. The ring depends on keysInUse:
 * UpdateFocusMark asks for a repaint, and the two paint functions draw it from the widget or from
 * its parent.
 */
#include "toolkit/qt/Accessible.h"

#include "toolkit/core/Backend.h"
#include "toolkit/core/Reach.h"
#include "toolkit/qt/Resources.h"
#include "toolkit/qt/Widget.h"

#include <QAccessibleWidget>
#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <vector>

namespace toolkit::qt {

namespace {

// Null when the control has no peer, or one that is not a WidgetPeer; Reachable counts such a
// control as out of reach.
QWidget* WidgetOf(const Control& c)
{
    auto* peer = dynamic_cast<WidgetPeer*>(c.GetPeer());
    return peer ? peer->Widget() : nullptr;
}

// The order decides: a PictureBox that is Pressable or has MouseDown set is a button, and one with
// neither falls through to the dialog role.
QAccessible::Role RoleOf(const Control& c)
{
    if (c.kind == Kind::Form)
        return QAccessible::Window;
    if (c.kind == Kind::TextBox)
        return QAccessible::EditableText;
    if (Pressable(c) || c.MouseDown)
        return QAccessible::Button;
    if (c.kind == Kind::PictureBox)
        return QAccessible::Dialog; // a panel over the window (the About panel)
    return QAccessible::Graphic;
}

class ControlAccessible final : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    // The role is worked out once, here: a MouseDown set later does not change it. The control is
    // held by reference and must outlive this interface.
    ControlAccessible(QWidget* widget, Control& control)
        : QAccessibleWidget(widget, RoleOf(control)), control_(control)
    {
    }

    QString text(QAccessible::Text t) const override
    {
        switch (t) {
        case QAccessible::Name:
            return Latin1(AccessibleNameOf(control_));
        case QAccessible::Description:
            return Latin1(control_.AccessibleDescription);
        case QAccessible::Value:
            return control_.kind == Kind::TextBox ? Text() : QString();
        case QAccessible::Accelerator:
            return Pressable(control_) && control_.TabIndex >= 0 ? QStringLiteral("Space") : QString();
        default:
            return QAccessibleWidget::text(t);
        }
    }

    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        // toolkit::Reachable can turn down a control whose widget is still visible, which the base
        // class would report as an ordinary one.
        if (!Reachable(control_)) {
            s.invisible = true;
            s.offscreen = true;
            s.focusable = false;
        } else {
            // TabIndex decides here, not the widget's own focus policy: a negative one means the
            // control is no tab stop.
            s.focusable = control_.TabIndex >= 0;
        }
        return s;
    }

    void* interface_cast(QAccessible::InterfaceType t) override
    {
        // The text methods read the control as a TextBox without checking, so no other kind may be
        // given this interface.
        if (t == QAccessible::TextInterface && control_.kind == Kind::TextBox)
            return static_cast<QAccessibleTextInterface*>(this);
        return QAccessibleWidget::interface_cast(t);
    }

    QStringList actionNames() const override
    {
        QStringList names = QAccessibleWidget::actionNames();
        // Put first, so a reader that takes the first action as the default one presses; the check
        // keeps it from being listed twice.
        if (Pressable(control_) && Reachable(control_) && !names.contains(pressAction()))
            names.prepend(pressAction());
        return names;
    }

    void doAction(const QString& action) override
    {
        if (action != pressAction()) {
            QAccessibleWidget::doAction(action);
            return;
        }
        // Asked again, since the reader may act on a list from actionNames that is out of date by
        // now.
        if (!Pressable(control_) || !Reachable(control_))
            return;
        // As an event of its own, after the reader's call has its answer: a press may end the program.
        Control* c = &control_;
        // The widget is the timer's context: if it is destroyed before the timer fires, the press
        // is dropped.
        QTimer::singleShot(0, widget(), [c] { Press(*c); });
    }

    QStringList keyBindingsForAction(const QString& action) const override
    {
        // A control that is no tab stop can still be pressed through doAction, but no key is
        // announced for it.
        if (action == pressAction() && Pressable(control_) && control_.TabIndex >= 0)
            return {QStringLiteral("Space"), QStringLiteral("Return")};
        return QAccessibleWidget::keyBindingsForAction(action);
    }

    // The field's text, read only: typing goes to the line edit a press makes.
    void selection(int, int* startOffset, int* endOffset) const override { *startOffset = *endOffset = 0; }
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    int cursorPosition() const override { return 0; }
    void setCursorPosition(int) override {}
    // A negative end means the end of the text, and other offsets are brought into range. The
    // start is clamped first, as it is the lower bound for the end. With the text "Red", (1, -1)
    // gives "ed", and (2, 1) has its end raised to 2 and gives an empty string.
    QString text(int startOffset, int endOffset) const override
    {
        const QString whole = Text();
        startOffset = std::clamp(startOffset, 0, static_cast<int>(whole.size()));
        endOffset = endOffset < 0 ? static_cast<int>(whole.size()) : std::clamp(endOffset, startOffset, static_cast<int>(whole.size()));
        return whole.mid(startOffset, endOffset - startOffset);
    }
    int characterCount() const override { return static_cast<int>(Text().size()); }
    // The whole field stands for the place of any character, as single characters are not located;
    // offsetAtPoint likewise finds none.
    QRect characterRect(int) const override { return rect(); }
    int offsetAtPoint(const QPoint&) const override { return -1; }
    void scrollToSubstring(int, int) override {}
    // The whole text is reported as a single run without attributes.
    QString attributes(int, int* startOffset, int* endOffset) const override
    {
        *startOffset = 0;
        *endOffset = characterCount();
        return {};
    }

private:
    // The cast is unchecked: callers must have made sure that the kind is TextBox.
    QString Text() const { return Latin1(static_cast<const TextBox&>(control_).Text); }
    Control& control_;
};

// Having this property is also what makes Factory answer for an action; SetSpokenName sets both.
constexpr const char* SpokenProperty = "swatchlySpokenName";
constexpr const char* KeyProperty = "swatchlySpokenKey";

// An item of the window's menu: Qt's own but for its name.
class MenuItemAccessible final : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    explicit MenuItemAccessible(QAction* action) : action_(action) {}

    // False once the action is deleted or no menu lists it any more.
    bool isValid() const override { return action_ && Owner(); }
    QObject* object() const override { return action_; }
    QWindow* window() const override { return Owner() ? Owner()->windowHandle() : nullptr; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(Owner()); }
    // A submenu is the item's one possible child, at index 0.
    QAccessibleInterface* child(int index) const override
    {
        return index == 0 && action_ && action_->menu() ? QAccessible::queryAccessibleInterface(action_->menu()) : nullptr;
    }
    int childCount() const override { return action_ && action_->menu() ? 1 : 0; }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        return child && childCount() && child->object() == action_->menu() ? 0 : -1;
    }
    QString text(QAccessible::Text t) const override
    {
        if (!action_)
            return {};
        if (t == QAccessible::Name)
            return action_->property(SpokenProperty).toString();
        if (t == QAccessible::Accelerator)
            return action_->property(KeyProperty).toString();
        return {};
    }
    void setText(QAccessible::Text, const QString&) override {}
    // A reader may still hold the item after its menu closed and went: it is asked of nothing then.
    QRect rect() const override
    {
        QMenu* menu = Owner();
        if (!menu)
            return {};
        const QRect r = menu->actionGeometry(action_);
        return QRect(menu->mapToGlobal(r.topLeft()), r.size());
    }
    QAccessible::Role role() const override
    {
        return action_ && action_->isSeparator() ? QAccessible::Separator : QAccessible::MenuItem;
    }
    QAccessible::State state() const override
    {
        QAccessible::State s;
        QMenu* menu = Owner();
        if (!menu) {
            s.invisible = true;
            return s;
        }
        s.invisible = !menu->isVisible() || !action_->isVisible();
        s.disabled = !action_->isEnabled();
        s.focusable = !s.disabled;
        // A menu has no focused widget per item, so its active action counts as both focused and
        // selected.
        s.focused = s.selected = menu->activeAction() == action_;
        s.checkable = action_->isCheckable();
        s.checked = action_->isChecked();
        s.hasPopup = action_->menu() != nullptr;
        return s;
    }
    void* interface_cast(QAccessible::InterfaceType t) override
    {
        return t == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
    }
    // An item that opens a submenu offers to show it, and other items offer a press; disabled
    // items and separators offer nothing.
    QStringList actionNames() const override
    {
        if (!action_ || !action_->isEnabled() || action_->isSeparator())
            return {};
        return {action_->menu() ? showMenuAction() : pressAction()};
    }
    void doAction(const QString& name) override
    {
        QMenu* menu = Owner();
        // Owner returns null when the action is gone, so this test also guards the uses of action_
        // below.
        if (!menu || !action_->isEnabled())
            return;
        if (name == showMenuAction() && action_->menu()) {
            menu->setActiveAction(action_);
        } else if (name == pressAction() && !action_->menu()) {
            // As a click would: the whole menu closes, and the item runs.
            for (QMenu* m = menu; m; m = qobject_cast<QMenu*>(m->parentWidget()))
                m->close();
            action_->trigger();
        }
    }
    QStringList keyBindingsForAction(const QString& name) const override
    {
        if (!action_)
            return {};
        const QString key = action_->property(KeyProperty).toString();
        return name == pressAction() && !key.isEmpty() ? QStringList{key} : QStringList{};
    }

private:
    // The menu the item lies in (a submenu's own action lies in the menu above it).
    QMenu* Owner() const
    {
        if (!action_)
            return nullptr;
        for (QObject* o : action_->associatedObjects())
            if (auto* menu = qobject_cast<QMenu*>(o); menu && menu != action_->menu() && menu->actions().contains(action_))
                return menu;
        return nullptr;
    }
    // Turns null when the action is deleted, as a reader may keep this interface longer than the
    // action lives.
    QPointer<QAction> action_;
};

// Null means that this factory has no answer and Qt looks further, so actions without a spoken
// name and plain widgets keep Qt's own treatment.
QAccessibleInterface* Factory(const QString&, QObject* object)
{
    if (auto* action = qobject_cast<QAction*>(object))
        return action->property(SpokenProperty).isValid() ? new MenuItemAccessible(action) : nullptr;
    auto* widget = qobject_cast<QWidget*>(object);
    if (!widget)
        return nullptr;
    if (auto* side = dynamic_cast<ControlWidget*>(widget))
        return new ControlAccessible(widget, side->Represented());
    return nullptr;
}

// Whether the focus ring is to be shown at all; changed through KeysInUse.
bool keysInUse = false;

// What has changed for one widget since the last sending. The pointer turns null if the widget is
// destroyed meanwhile, and the entry is then skipped.
struct PendingChange {
    QPointer<QWidget> widget;
    bool name = false, description = false;
};
std::vector<PendingChange>& Pending()
{
    static std::vector<PendingChange> pending;
    return pending;
}

} // namespace

void InstallAccessibility()
{
    static bool installed = false;
    if (!std::exchange(installed, true))
        QAccessible::installFactory(Factory);
}

// Null for a null widget as well as for one that stands for no control, such as a line edit, so
// callers pass the focus widget unchecked.
Control* ControlOf(const QWidget* widget)
{
    auto* side = dynamic_cast<const ControlWidget*>(widget);
    return side ? &side->Represented() : nullptr;
}

bool Reachable(const Control& c)
{
    const QWidget* w = WidgetOf(c);
    if (!w || !w->isVisible())
        return false;
    const Control* window = ControlOf(w->window());
    // The form's own rule applies only where the top-level widget stands for a Form; in any other
    // window, being visible is enough.
    return !window || window->kind != Kind::Form || toolkit::Reachable(static_cast<const Form&>(*window), c);
}

bool FocusNext(Form& form, bool next)
{
    // The starting point is null when nothing has focus or the focused widget stands for no
    // control.
    Control* to = NextStop(form, ControlOf(QApplication::focusWidget()), next);
    if (!to)
        return false;
    // The stop's widget is used unchecked, so NextStop must return only controls that have one.
    WidgetOf(*to)->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

namespace {
// Starts true so that the first call of KeepFocusReachable checks the focus.
bool layoutChanged = true;
} // namespace

void NoteLayoutChange() { layoutChanged = true; }

void KeepFocusReachable(Form& form)
{
    QWidget* window = WidgetOf(form);
    // The flag is tested last, so it is used up only when the window is visible: a change noted
    // while the window is hidden waits until it is shown.
    if (!window || !window->isVisible() || !std::exchange(layoutChanged, false))
        return;
    QWidget* focus = window->focusWidget();
    if (focus && !ControlOf(focus))
        return; // a value field's line edit keeps the caret the user gave it
    Control* current = ControlOf(focus);
    if (current && current->TabIndex >= 0 && Reachable(*current))
        return;
    // The focus is missing or rests on a control that can no longer take it, so it moves to the
    // first stop. With no stops it is left where it is.
    const std::vector<Control*> stops = TabStops(form);
    if (!stops.empty())
        WidgetOf(*stops.front())->setFocus(Qt::OtherFocusReason);
}

void KeysInUse(bool inUse)
{
    // The flag has its new value before the repaint is asked for, and a call that changes nothing
    // repaints nothing.
    if (std::exchange(keysInUse, inUse) != inUse)
        if (QWidget* focus = QApplication::focusWidget())
            UpdateFocusMark(*focus);
}

// A focused line edit gets no ring, since ControlOf finds no control for it.
bool FocusMarkShown(const QWidget& widget) { return keysInUse && widget.hasFocus() && ControlOf(&widget); }

namespace {
// A PictureBox carries the ring inside its own edge; for other controls the parent draws it around
// them.
bool MarkedOnOwnEdge(const QWidget& widget)
{
    const Control* c = ControlOf(&widget);
    return c && c->kind == Kind::PictureBox;
}

// In the parent's coordinates, as the parent paints it. The gap grows with the window's scale and
// is at least 1, even at a scale of 0.
QRect MarkRect(const QWidget& widget)
{
    const QRect g = widget.geometry();
    const PixelBox r = AroundWithGap(PixelBox{g.x(), g.y(), g.width(), g.height()}, std::max(1, WindowScale()));
    return QRect(r.x, r.y, r.w, r.h);
}

void PaintRing(QPainter& p, const QRect& r)
{
    for (const Dash& d : FocusRing(PixelBox{r.x(), r.y(), r.width(), r.height()}, std::max(1, WindowScale())))
        p.fillRect(d.box.x, d.box.y, d.box.w, d.box.h, ColourOf(d.colour));
}
} // namespace

// Must ask for the same area that the paint functions below draw, or pieces of an old ring stay
// behind. A widget without a parent, unless it is marked on its own edge, has nothing to repaint.
void UpdateFocusMark(QWidget& widget)
{
    if (MarkedOnOwnEdge(widget))
        widget.update();
    else if (QWidget* holder = widget.parentWidget(); holder && ControlOf(&widget))
        holder->update(MarkRect(widget));
}

void PaintOwnFocusMark(QPainter& p, const QWidget& widget)
{
    if (MarkedOnOwnEdge(widget) && FocusMarkShown(widget))
        PaintRing(p, widget.rect());
}

void PaintChildFocusMark(QPainter& p, const QWidget& holder)
{
    const QWidget* focus = QApplication::focusWidget();
    // Each holder draws for its direct children only, so a focused widget deeper down is left to
    // its own parent. The ring is cut at the holder's edge when the child lies close to it.
    if (focus && focus->parentWidget() == &holder && !MarkedOnOwnEdge(*focus) && FocusMarkShown(*focus))
        PaintRing(p, MarkRect(*focus).intersected(holder.rect()));
}

// Even an empty name makes the action answer through MenuItemAccessible, as Factory tests only
// that the property is set. The key is read out as the accelerator and as the binding of the
// press.
void SetSpokenName(QAction& action, const QString& name, const QString& key)
{
    action.setProperty(SpokenProperty, name);
    action.setProperty(KeyProperty, key);
}

void NoteAccessibleChange(QWidget* widget, bool name, bool description)
{
    if (!widget || (!name && !description))
        return;
    auto& pending = Pending();
    auto it = std::find_if(pending.begin(), pending.end(), [&](const PendingChange& p) { return p.widget == widget; });
    if (it == pending.end())
        it = pending.insert(pending.end(), PendingChange{widget});
    // Changes of one widget join in one entry: a name change followed by a description change
    // leaves both flags set, and each is sent once.
    it->name |= name;
    it->description |= description;
}

void SendAccessibleChanges()
{
    auto& pending = Pending();
    if (pending.empty())
        return;
    // Taken out before sending, so a change noted while the events go out joins a new list rather
    // than altering the one being walked.
    const std::vector<PendingChange> changes = std::exchange(pending, {});
    // Tested after the list is emptied, so changes do not pile up while no reader runs; those
    // noted before one starts are dropped.
    if (!QAccessible::isActive())
        return; // nobody listens: a pick's moves cost nothing here
    for (const PendingChange& change : changes) {
        if (!change.widget)
            continue;
        if (change.name) {
            QAccessibleEvent event(change.widget, QAccessible::NameChanged);
            QAccessible::updateAccessibility(&event);
        }
        if (change.description) {
            QAccessibleEvent event(change.widget, QAccessible::DescriptionChanged);
            QAccessible::updateAccessibility(&event);
        }
    }
}

} // namespace toolkit::qt
