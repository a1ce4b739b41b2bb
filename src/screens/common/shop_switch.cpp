/*
 * Holds the shop-switching flow and its helpers. openShop awaits a confirmation, then finds the
 * window's frame, the outermost PageStack and the surrounding ShellNav before anything changes. It
 * shows an undismissable working sheet, awaits Session::switchShop, then closes the sheet and
 * reports through a toast. On success the outer stack is popped to its first page and the shell
 * returns home. spinInIconPlace overlays a spinner on a button's icon slot, and chainShops
 * flattens a branches answer into one list.
 */
#include "screens/common/shop_switch.h"

#include <QFontMetricsF>
#include <QPointer>
#include <QVBoxLayout>
#include <optional>

#include "app_state/session.h"
#include "core/records.h"
#include "core/theme.h"
#include "core/tr.h"
#include "data/api_exception.h"
#include "screens/screens.h"
#include "widgets/ancestor.h"
#include "widgets/feedback.h"
#include "widgets/fonts.h"
#include "widgets/kit_button.h"
#include "widgets/kit_marks.h"
#include "widgets/kit_text.h"
#include "widgets/page_stack.h"
#include "widgets/shell_nav.h"

namespace kasro {

void spinInIconPlace(KitButton* button, Spinner* spinner, const QString& icon, bool busy) {
    // A blank icon keeps the label where it was; the spinner stands where the icon was drawn.
    button->setIconName(busy ? QStringLiteral(" ") : icon);
    spinner->setVisible(busy);
    if (!busy) return;
    const ButtonStyle& style = button->buttonStyle();
    const QFontMetricsF fm(uiFont(style.fontPx, style.weight));
    // This assumes the icon and label are centred together as one block of this width.
    const double content = style.iconPx + style.iconGap + fm.horizontalAdvance(button->shownLabel());
    // Example: icon 16, gap 8 and a 60 px label in a 120 px button give content 84 and a left edge
    // of 18; a 12 px spinner moves 2 further to centre in the icon slot, landing at x 20.
    const double left = (button->width() - content) / 2 + (style.iconPx - spinner->width()) / 2;
    spinner->move(int(left), (button->height() - spinner->height()) / 2);
    // Raised above its siblings so the button does not cover it.
    spinner->raise();
}

_Working::_Working(const QString& name, QWidget* parent) : QWidget(parent) {
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(24, 24, 24, 24);
    col->setSpacing(12);
    col->addWidget(new Spinner(32, 3, [] { return AppColors::teal700(); }), 0, Qt::AlignHCenter);
    m_title = new KitText(QStringLiteral("Opening {name}..."), TextStyle{15, 700});
    // Set again with the name as a parameter so the placeholder in the title is filled in.
    m_title->setText(QStringLiteral("Opening {name}..."), Json{{"name", toStd(name)}});
    m_title->setAlignment(Qt::AlignHCenter);
    m_title->setFit(KitText::Fit::Wrap);
    col->addWidget(m_title);
    auto* line = new KitText(QStringLiteral("Downloading the shop's records. Keep the app open."),
                             TextStyle{13, 400, 0, 0, [] { return AppColors::muted(); }});
    line->setAlignment(Qt::AlignHCenter);
    line->setFit(KitText::Fit::Wrap);
    col->addWidget(line);
}

QCoro::Task<bool> openShop(QWidget* context, qint64 id, QString name) {
    // Guarded, because the confirmation is awaited and the caller may be destroyed meanwhile.
    QPointer<QWidget> caller(context);
    const QString title = kasro::tr(QStringLiteral("Open {name}?"), Json{{"name", toStd(name)}});
    const QString message = kasro::tr(QStringLiteral("This device will download the records of {name} and work in that "
                                                     "shop. Changes not sent yet are sent first. Keep the app open "
                                                     "until it is done."),
                                      Json{{"name", toStd(name)}});
    auto asking = confirmDialog(context, title, message, QStringLiteral("Open"));
    const bool ok = co_await asking;
    // Declining, or losing the caller, ends here with nothing changed.
    if (!ok || !caller) co_return false;

    // The caller goes with the move (the page closes, the banner is rebuilt): keep to the window's
    // own frame and its outermost page stack.
    QPointer<QWidget> host = findAncestor<AppFrame>(caller.data());
    if (!host) host = caller->window();
    PageStack* outer = nullptr;
    // Walks every parent and keeps the last PageStack it finds, which is the outermost one.
    for (QObject* o = caller.data(); o; o = o->parent())
        if (auto* stack = qobject_cast<PageStack*>(o)) outer = stack;
    QPointer<PageStack> root(outer);
    // The shell around the caller (none outside a shell) goes back to its home tab afterwards.
    QPointer<ShellNav> nav = ShellNav::of(caller.data());

    QPointer<AppSheet> working = new AppSheet(host, AppSheet::Look::Confirm, {.maxWidth = 380});
    working->setContent(new _Working(name));
    // A guard that always refuses, so the sheet cannot be dismissed while the switch runs.
    working->setDismissGuard([] { return false; });
    if (KitButton* close = working->closeButton()) close->hide();
    working->show();
    working->raise();
    working->setFocus();

    // Captures the guarded pointer by reference; it is only called below, while this coroutine
    // frame is still alive.
    auto closeWorking = [&working] {
        if (working && !working->isFinished()) working->closeWith(true);
    };
    std::optional<QString> failure;
    try {
        auto switching = Session::instance().switchShop(id);
        co_await switching;
    } catch (const ApiException& e) {
        failure = e.message;
    } catch (...) {
        failure = kasro::tr(QStringLiteral("Could not open the shop. Please try again."));
    }
    // The working sheet is closed on both outcomes before any toast is shown.
    closeWorking();
    if (failure) {
        // The service's words are shown as they come.
        if (host) showToast(host, *failure, {.error = true});
        co_return false;
    }
    // root and host are checked because the switch may have destroyed them.
    if (root) root->popToFirst();
    showShellHome(nav);
    if (host) showToast(host, kasro::tr(QStringLiteral("Now working in {name}"), Json{{"name", toStd(name)}}));
    co_return true;
}

Json chainShops(const Json& answer) {
    Json shops = Json::array();
    // A main value that gives an empty map is left out.
    const Json main = asMap(answer.value("main", Json()));
    if (!main.empty()) shops.push_back(main);
    // Example: main {id 1} with branches [{id 2}, 5] gives [{id 1}, {id 2}].
    for (const Json& b : asList(answer.value("branches", Json())))
        if (b.is_object()) shops.push_back(b);
    return shops;
}

}  // namespace kasro
