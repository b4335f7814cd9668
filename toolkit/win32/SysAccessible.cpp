// What a screen reader asks of a window through MSAA: the window's client answers with an object of
// ours whose children are the parts the window draws (the value fields, the glyphs, the panels), each a
// simple element numbered from 1, read from the window's Parts at every call.
#include "toolkit/win32/SysInternal.h"

#include <oleacc.h>

#include <string>

namespace toolkit::win32::sys {

namespace {

std::wstring Wide(const std::string& text)
{
    // The program's texts are Latin-1, as the rest of the system layer passes them.
    return std::wstring(text.begin(), text.end());
}

// Every string answer ends here. An empty text gives S_FALSE with a null BSTR, MSAA's way of
// saying there is nothing to tell, and a failed allocation gives E_OUTOFMEMORY. On S_OK the caller
// owns the BSTR and frees it.
HRESULT Text(const std::string& text, BSTR* out)
{
    if (!out)
        return E_INVALIDARG;
    *out = nullptr;
    if (text.empty())
        return S_FALSE;
    const std::wstring wide = Wide(text);
    *out = SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
    return *out ? S_OK : E_OUTOFMEMORY;
}

// One COM object per answered WM_GETOBJECT. It keeps only the window handle and a reference count,
// so it may outlive the window and then simply has no parts. A child number is a place in the list
// of the moment, so the same number can mean another part once the list changes.
class ClientAccessible final : public IAccessible {
public:
    explicit ClientAccessible(HWND hwnd) : hwnd_(hwnd) {}

    // IUnknown
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override
    {
        if (!out)
            return E_POINTER;
        // The three interfaces form one line of inheritance, so a single pointer serves for all of
        // them. The reference added belongs to the caller.
        if (riid == IID_IUnknown || riid == IID_IDispatch || riid == IID_IAccessible) {
            *out = static_cast<IAccessible*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&refs_)); }
    ULONG STDMETHODCALLTYPE Release() override
    {
        const LONG left = InterlockedDecrement(&refs_);
        if (left == 0)
            delete this;
        // The count comes from the local copy, because refs_ is gone once the object has deleted
        // itself.
        return static_cast<ULONG>(left);
    }

    // IDispatch: readers call the interface itself.
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override
    {
        if (count)
            *count = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override
    {
        return E_NOTIMPL;
    }

    // IAccessible
    HRESULT STDMETHODCALLTYPE get_accParent(IDispatch** parent) override
    {
        if (!parent)
            return E_INVALIDARG;
        return AccessibleObjectFromWindow(hwnd_, static_cast<DWORD>(OBJID_WINDOW), IID_IDispatch,
                                          reinterpret_cast<void**>(parent));
    }
    HRESULT STDMETHODCALLTYPE get_accChildCount(long* count) override
    {
        if (!count)
            return E_INVALIDARG;
        *count = static_cast<long>(List().size());
        return S_OK;
    }
    // With S_FALSE and no object, the reader goes on asking this object, passing the child's
    // number along.
    HRESULT STDMETHODCALLTYPE get_accChild(VARIANT, IDispatch** child) override
    {
        if (!child)
            return E_INVALIDARG;
        *child = nullptr;
        return S_FALSE; // every part is a simple element of this object
    }
    HRESULT STDMETHODCALLTYPE get_accName(VARIANT child, BSTR* name) override
    {
        // The window's own name is fetched before the child is looked at, and is empty when the
        // window or its Parts are gone.
        return PartText(child, name, PartsOf() ? PartsOf()->Name() : std::string(), [](const Part& p) { return p.name; });
    }
    HRESULT STDMETHODCALLTYPE get_accValue(VARIANT child, BSTR* value) override
    {
        return PartText(child, value, {}, [](const Part& p) { return p.value; });
    }
    HRESULT STDMETHODCALLTYPE get_accDescription(VARIANT child, BSTR* description) override
    {
        return PartText(child, description, {}, [](const Part& p) { return p.description; });
    }
    HRESULT STDMETHODCALLTYPE get_accRole(VARIANT child, VARIANT* role) override
    {
        return PartNumber(child, role, ROLE_SYSTEM_CLIENT, [](const Part& p) -> long {
            switch (p.role) {
            case PartRole::Text:
                return ROLE_SYSTEM_TEXT;
            case PartRole::Button:
                return ROLE_SYSTEM_PUSHBUTTON;
            case PartRole::Panel:
                return ROLE_SYSTEM_DIALOG;
            // Leaves the switch for the shared return, so a role without a case of its own also
            // reads as a graphic.
            case PartRole::Graphic:
                break;
            }
            return ROLE_SYSTEM_GRAPHIC;
        });
    }
    HRESULT STDMETHODCALLTYPE get_accState(VARIANT child, VARIANT* state) override
    {
        // GetFocus knows only the windows of the calling thread, so the focused bit depends on the
        // call running on the window's thread.
        const long self = (IsWindowVisible(hwnd_) ? STATE_SYSTEM_FOCUSABLE : STATE_SYSTEM_INVISIBLE) |
                          (GetFocus() == hwnd_ ? STATE_SYSTEM_FOCUSED : 0);
        return PartNumber(child, state, self, [](const Part& p) {
            long s = 0;
            // A hidden part stays in the list and keeps its number, so that the numbers after it
            // do not shift; only its state tells that it is not to be seen.
            if (!p.shown)
                s |= STATE_SYSTEM_INVISIBLE | STATE_SYSTEM_OFFSCREEN;
            if (p.focusable)
                s |= STATE_SYSTEM_FOCUSABLE;
            if (p.focused)
                s |= STATE_SYSTEM_FOCUSED;
            if (p.role == PartRole::Text)
                s |= STATE_SYSTEM_READONLY;
            return s;
        });
    }
    HRESULT STDMETHODCALLTYPE get_accHelp(VARIANT, BSTR* help) override { return Text(std::string(), help); }
    HRESULT STDMETHODCALLTYPE get_accHelpTopic(BSTR* file, VARIANT, long* topic) override
    {
        if (file)
            *file = nullptr;
        if (topic)
            *topic = 0;
        return S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE get_accKeyboardShortcut(VARIANT child, BSTR* shortcut) override
    {
        return PartText(child, shortcut, {}, [](const Part& p) { return p.shortcut; });
    }
    // Three answers: S_FALSE and an empty variant when the window lacks the keyboard focus, the
    // number of the first focused part, or CHILDID_SELF when the window has the focus but no part
    // claims it. The part at index 2 is answered as 3.
    HRESULT STDMETHODCALLTYPE get_accFocus(VARIANT* focus) override
    {
        if (!focus)
            return E_INVALIDARG;
        VariantInit(focus);
        if (GetFocus() != hwnd_)
            return S_FALSE;
        const std::vector<Part> parts = List();
        for (std::size_t i = 0; i < parts.size(); ++i)
            if (parts[i].focused) {
                focus->vt = VT_I4;
                focus->lVal = static_cast<long>(i + 1);
                return S_OK;
            }
        focus->vt = VT_I4;
        focus->lVal = CHILDID_SELF;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_accSelection(VARIANT* selection) override
    {
        if (selection)
            VariantInit(selection);
        return S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE get_accDefaultAction(VARIANT child, BSTR* action) override
    {
        // The empty text becomes S_FALSE in Text, meaning no action. The condition is the one
        // accDoDefaultAction tests, so the two must change together.
        return PartText(child, action, {}, [](const Part& p) { return std::string(p.pressable && p.shown ? "Press" : ""); });
    }
    HRESULT STDMETHODCALLTYPE accSelect(long, VARIANT) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE accLocation(long* x, long* y, long* w, long* h, VARIANT child) override
    {
        if (!x || !y || !w || !h)
            return E_INVALIDARG;
        Box box;
        if (Self(child)) {
            RECT r;
            GetClientRect(hwnd_, &r);
            // A client rectangle starts at 0, 0, so its right and bottom are already the width and
            // height.
            box = Box{0, 0, r.right, r.bottom};
        } else {
            Part p;
            if (!Find(child, p))
                return E_INVALIDARG;
            box = p.box;
        }
        // Boxes are in client coordinates and MSAA wants the screen's. Only the corner is moved: a
        // part at 10, 20 in a client area starting at 300, 200 is answered as 310, 220, its size
        // unchanged.
        POINT origin{box.x, box.y};
        ClientToScreen(hwnd_, &origin);
        *x = origin.x;
        *y = origin.y;
        *w = box.w;
        *h = box.h;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE accNavigate(long direction, VARIANT start, VARIANT* end) override
    {
        if (!end)
            return E_INVALIDARG;
        VariantInit(end);
        const long count = static_cast<long>(List().size());
        // A start that is no number becomes -1, which fails the range tests of both next and
        // previous.
        long at = Self(start) ? 0 : start.vt == VT_I4 ? start.lVal : -1;
        // 0 stands for nowhere to go, as no move leads to the window itself. With three parts,
        // next from 2 gives 3 and next from 3 gives 0, hence S_FALSE. Parts have no children, so
        // first and last child are answered only from the window. Hidden parts are not skipped.
        long to = 0;
        switch (direction) {
        case NAVDIR_FIRSTCHILD:
            to = Self(start) && count > 0 ? 1 : 0;
            break;
        case NAVDIR_LASTCHILD:
            to = Self(start) && count > 0 ? count : 0;
            break;
        case NAVDIR_NEXT:
            to = !Self(start) && at >= 1 && at < count ? at + 1 : 0;
            break;
        case NAVDIR_PREVIOUS:
            to = !Self(start) && at > 1 && at <= count ? at - 1 : 0;
            break;
        default:
            return E_NOTIMPL;
        }
        if (to == 0)
            return S_FALSE;
        end->vt = VT_I4;
        end->lVal = to;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE accHitTest(long x, long y, VARIANT* hit) override
    {
        if (!hit)
            return E_INVALIDARG;
        VariantInit(hit);
        POINT p{x, y};
        ScreenToClient(hwnd_, &p);
        RECT r;
        GetClientRect(hwnd_, &r);
        if (!PtInRect(&r, p))
            return S_FALSE;
        const std::vector<Part> parts = List();
        hit->vt = VT_I4;
        // The answer for a point in the client area that no shown part covers.
        hit->lVal = CHILDID_SELF;
        // The topmost shown part there: later parts lie above earlier ones.
        for (std::size_t i = parts.size(); i-- > 0;) {
            const Box& b = parts[i].box;
            // The right and bottom edges are outside: a part at x 10 with width 5 covers 10 to 14,
            // so neighbours that touch never both claim a point.
            if (parts[i].shown && p.x >= b.x && p.y >= b.y && p.x < b.x + b.w && p.y < b.y + b.h) {
                hit->lVal = static_cast<long>(i + 1);
                break;
            }
        }
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE accDoDefaultAction(VARIANT child) override
    {
        Part p;
        if (Self(child) || !Find(child, p))
            return E_INVALIDARG;
        if (!p.pressable || !p.shown)
            return DISP_E_MEMBERNOTFOUND;
        // Posted rather than called, so the reader has its answer before the press runs, even if
        // the press opens a box that waits for the user. S_OK therefore does not mean that the
        // press has happened.
        PostMessageA(hwnd_, PressPartMessage, static_cast<WPARAM>(child.lVal), 0);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_accName(VARIANT, BSTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_accValue(VARIANT, BSTR) override { return E_NOTIMPL; }

private:
    Parts* PartsOf() const
    {
        // The window is checked first because a reader may hold this object after the window is
        // destroyed. After an exception has set broken, the program's parts are not asked either.
        WindowState* state = IsWindow(hwnd_) ? StateOf(hwnd_) : nullptr;
        return state && !broken ? state->parts : nullptr;
    }
    // Returns a copy, so a caller's loop works on one unchanging list. If the program's List
    // throws, Guarded deals with it and the result is empty, as for a window without parts.
    std::vector<Part> List() const
    {
        std::vector<Part> parts;
        if (Parts* p = PartsOf())
            Guarded([&] { parts = p->List(); });
        return parts;
    }
    static bool Self(const VARIANT& child) { return child.vt == VT_I4 && child.lVal == CHILDID_SELF; }
    // A text of the window itself, or of one of its parts.
    template <class Field> HRESULT PartText(const VARIANT& child, BSTR* out, const std::string& self, Field field) const
    {
        Part p;
        if (Self(child))
            return Text(self, out);
        if (!Find(child, p)) {
            // Text, which would clear the output, is not reached on this path.
            if (out)
                *out = nullptr;
            return E_INVALIDARG;
        }
        return Text(field(p), out);
    }
    // A number (a role, a state) of the window itself, or of one of its parts.
    template <class Field> HRESULT PartNumber(const VARIANT& child, VARIANT* out, long self, Field field) const
    {
        if (!out)
            return E_INVALIDARG;
        // Cleared before the lookup, so an unknown child leaves an empty variant behind the error.
        VariantInit(out);
        Part p;
        if (!Self(child) && !Find(child, p))
            return E_INVALIDARG;
        out->vt = VT_I4;
        out->lVal = Self(child) ? self : field(p);
        return S_OK;
    }
    // Accepts 1 up to the number of parts: 3 finds index 2. Numbers below 1 are refused before the
    // cast to unsigned, which would turn a negative one into a huge index. On false, part is left
    // as it was.
    bool Find(const VARIANT& child, Part& part) const
    {
        if (child.vt != VT_I4 || child.lVal < 1)
            return false;
        const std::vector<Part> parts = List();
        if (static_cast<std::size_t>(child.lVal) > parts.size())
            return false;
        part = parts[static_cast<std::size_t>(child.lVal) - 1];
        return true;
    }

    // Starts at 1, the creator's own reference, which AccessibleMessage gives up after handing the
    // object over.
    LONG refs_ = 1;
    HWND hwnd_;
};

} // namespace

// The pointer is borrowed and read again at every question, so it must stay valid until it is
// replaced. Null withdraws the parts: new requests go unanswered here, and objects already given
// out report no children.
void SetParts(Handle window, Parts* parts)
{
    if (WindowState* state = StateOf(W(window)))
        state->parts = parts;
}

void PartChanged(Handle window, int number, PartChange change)
{
    const DWORD event = change == PartChange::Name          ? EVENT_OBJECT_NAMECHANGE
                        : change == PartChange::Description ? EVENT_OBJECT_DESCRIPTIONCHANGE
                                                            : EVENT_OBJECT_FOCUS;
    // The reader comes back with this object id and number, so both must match what
    // AccessibleMessage answers to and how List counts, from 1.
    NotifyWinEvent(event, W(window), OBJID_CLIENT, number);
}

bool AccessibleMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result)
{
    WindowState* state = StateOf(hwnd);
    if (!state || !state->parts)
        return false;
    if (message == PressPartMessage) {
        Parts* parts = state->parts;
        Guarded([&] { parts->Press(static_cast<int>(wParam)); });
        result = 0;
        return true;
    }
    // Only the low 32 bits are compared, since OBJID_CLIENT is negative as a LONG and the 64-bit
    // lParam may arrive with or without its sign extended.
    if (message != WM_GETOBJECT || static_cast<LONG>(lParam) != static_cast<LONG>(OBJID_CLIENT))
        return false;
    // The object goes to the reader's process through COM, which this thread must have begun.
    static const HRESULT begun = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    // RPC_E_CHANGED_MODE means that COM already runs on this thread under the other threading
    // model, which serves as well.
    static const bool com = SUCCEEDED(begun) || begun == RPC_E_CHANGED_MODE;
    if (!com)
        return false;
    auto* object = new ClientAccessible(hwnd);
    result = LresultFromObject(IID_IAccessible, wParam, object);
    // Drops the creator's reference. LresultFromObject has taken what it needs, and without this
    // each request would leave an object behind.
    object->Release();
    return true;
}

} // namespace toolkit::win32::sys
