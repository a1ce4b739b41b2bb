// The three feedback channels: the toast, the application's sheet and the yes/no confirmation.
// All are drawn inside the window (an overlay over the application frame), so one toast is ever on
// screen, a sheet or confirmation is modal to its window, and a tap outside or Escape dismisses.
#pragma once

#include <QCoroSignal>
#include <QCoroTask>
#include <QPointer>
#include <QVariant>
#include <QWidget>
#include <exception>
#include <functional>
#include <optional>
#include <type_traits>

#include "core/kit_timer.h"
#include "widgets/kit_text.h"

namespace kasro {

class KitButton;
class Toast;

struct ToastOptions {
    bool error = false;
    // English; translated on the toast. With an action the toast stays, unless durationMs is given.
    QString actionLabel{};
    std::function<void()> onAction{};
    int durationMs = 0;    // how long it stays; 0: the standard time of its kind
    ColorFn background{};  // the fill; none: the standard one of its kind
};

constexpr int kToastMs = 2600;
constexpr int kErrorToastMs = 4200;

// ---- Hosts

// The application's frame: holds the screens and floats toasts over them. showToast finds it
// above its context (findAncestor); sheets and confirmations open over it, else over the window.
class AppFrame : public QWidget {
    Q_OBJECT
public:
    explicit AppFrame(QWidget* content = nullptr, QWidget* parent = nullptr);
    void setContent(QWidget* content);
    QWidget* content() const { return m_content; }

    Toast* currentToast() const { return m_toast; }
    void hideToast();
    // Replaces the toast on screen at once (showToast's work, once the host is found).
    Toast* showToast(const QString& message, ToastOptions options);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void placeToast();
    QWidget* m_content = nullptr;
    QPointer<Toast> m_toast;
};

// ---- Toast

class Toast : public QWidget {
    Q_OBJECT
public:
    Toast(const QString& message, ToastOptions options, AppFrame* host);
    QString message() const { return m_message; }
    bool isError() const { return m_options.error; }
    // How long the toast stays, in ms; 0 when it waits for its action.
    int timeoutMs() const;
    KitText* textLabel() const { return m_text; }
    KitButton* actionButton() const { return m_action; }
    QColor background() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    QString m_message;
    ToastOptions m_options;
    KitText* m_text;
    KitButton* m_action = nullptr;
    KitTimer m_timer;
};

// Shows the message (translated) at the bottom of the window, replacing the toast on screen at
// once. Without an AppFrame above `context` it does nothing.
void showToast(QWidget* context, const QString& message, ToastOptions options = {});

// The sentence of a failed data operation: the message of an ApiException, else the general sentence
// ("Something went wrong. Please try again.", ApiException::generalMessage), also for none.
QString errorMessage(std::exception_ptr error);
// An error toast with that sentence.
void showError(QWidget* context, const std::exception& error);
void showError(QWidget* context, std::exception_ptr error);

// ---- Sheets and confirmations

struct SheetOptions {
    int maxWidth = 560;                    // the dialog's width on the wide layout
    std::optional<bool> showDragHandle{};  // narrow layout; the theme shows it when not given
    // Wide layout: the dialog hangs from the top right corner, x from the right edge and y from the
    // top, instead of sitting in the middle.
    std::optional<QPoint> topRight{};
    int scrimAlpha = 100;  // the dimming behind the panel, 0..255
};

// One modal overlay: a scrim over the frame and a panel holding the content. It finishes exactly
// once, with the value the content closes it with or with none (an invalid QVariant) when dismissed.
class AppSheet : public QWidget {
    Q_OBJECT
public:
    enum class Look { Sheet, Confirm };
    AppSheet(QWidget* host, Look look, SheetOptions options);
    ~AppSheet() override;

    void setContent(QWidget* content);
    QWidget* panel() const { return m_panel; }
    QWidget* contentWidget() const { return m_content; }
    bool isBottomSheet() const { return m_bottom; }
    bool hasDragHandle() const;
    KitButton* closeButton() const { return m_close; }

    // The content closes the sheet with a value.
    template <class T>
    void closeWith(const T& value) {
        finish(QVariant::fromValue(value));
    }
    // Dismissal (tap outside, Escape, close button, drag): asks the guard first.
    void dismiss();
    // A guard that may refuse a dismissal (a form with unsaved changes); true lets it close.
    void setDismissGuard(std::function<bool()> guard) { m_guard = std::move(guard); }
    bool isFinished() const { return m_finished; }

Q_SIGNALS:
    void finished(QVariant result);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void finish(const QVariant& value);
    void place();

    QPointer<QWidget> m_host;
    Look m_look;
    SheetOptions m_options;
    bool m_bottom = false;
    bool m_finished = false;
    QWidget* m_panel = nullptr;
    QWidget* m_content = nullptr;
    KitButton* m_close = nullptr;
    QPointer<QWidget> m_focusBefore;
    std::function<bool()> m_guard;
    int m_top = -1;          // the centred dialog's top, kept once touched while the window keeps its size
    bool m_touched = false;  // a key or button was pressed inside the panel
    QSize m_placedFor;
};

// Opens the application's sheet: a dialog exactly maxWidth wide on the wide layout, a bottom sheet
// on the narrow one. The builder gets the sheet (its context) and returns the content. Null
// when context is null.
AppSheet* openAppSheet(QWidget* context, const std::function<QWidget*(AppSheet*)>& builder, SheetOptions options = {});

namespace detail {
// Receives the sheet's end and lives in the awaiting coroutine's frame, so the queued resume
// never targets a sheet that is being deleted.
class SheetWaiter : public QObject {
    Q_OBJECT
Q_SIGNALS:
    void done(QVariant result);
};
}  // namespace detail

// Awaits the sheet's end without a nested event loop; none when dismissed (or already gone).
QCoro::Task<QVariant> awaitSheet(QPointer<AppSheet> sheet);

template <class T>
QCoro::Task<std::optional<T>> showAppSheet(QWidget* context, std::function<QWidget*(AppSheet*)> builder,
                                           SheetOptions options = {}) {
    QPointer<AppSheet> sheet = openAppSheet(context, builder, options);
    const QVariant result = co_await awaitSheet(sheet);
    if (!result.isValid() || !result.canConvert<T>()) co_return std::nullopt;
    co_return result.value<T>();
}

struct ConfirmOptions {
    bool danger = false;  // the confirm button in the danger red (deletes, removals)
    // Nothing to confirm, only to read: no "Cancel", and the one button (the confirm label) answers false.
    bool noticeOnly = false;
};

// The confirmation overlay: title and message (translated), "Cancel" and the confirm button.
// Finishes with true only through the confirm button.
AppSheet* openConfirmDialog(QWidget* context, const QString& title, const QString& message, const QString& confirmLabel,
                            ConfirmOptions options = {});
QCoro::Task<bool> confirmDialog(QWidget* context, QString title, QString message, QString confirmLabel,
                                ConfirmOptions options = {});

// ---- The action runner

// The steps around one action of a form or a page (a save, a delete, a one-button action).
struct ActionSteps {
    // A question first, when a title is given (English; the message and label too).
    QString confirmTitle{};
    QString confirmMessage{};
    QString confirmLabel{};
    bool danger = false;
    // The busy state: on before the request, off after a failure (and never after the holder closed).
    std::function<void(bool)> busy{};
    // Where the failure's one sentence goes; none: an error toast.
    std::function<void(const QString&)> showError{};
    // Shown as a toast after success (as given: translate it first when it carries values).
    QString doneToast{};
    // Success closes what holds the context: its kit sheet with the result, else its page.
    bool close = true;
};

// Whether the context can still take an answer: there, and its sheet (when it sits in one) not finished.
bool stillOpen(const QPointer<QWidget>& context);
// Closes what holds the context with a value: its kit sheet, else its page; false when neither does.
bool closeHolder(QWidget* context, const QVariant& value);

namespace detail {
// The question and the busy state before the request: false when asked away or gone.
QCoro::Task<bool> actionStart(QPointer<QWidget> context, ActionSteps steps);
// The failure's one sentence, busy off.
void actionFailed(QWidget* context, const ActionSteps& steps, std::exception_ptr failure);
// The done toast and the closing with the value.
void actionDone(QWidget* context, const ActionSteps& steps, const QVariant& value);
template <class T>
QVariant closingValue(const T& value) {
    if constexpr (std::is_same_v<T, QVariant>)
        return value;
    else if constexpr (std::is_same_v<T, bool> || std::is_same_v<T, QString> || std::is_arithmetic_v<T>)
        return QVariant::fromValue(value);
    else
        return QVariant(true);
}
}  // namespace detail

// Runs an action: the question (a no ends it), the busy state, the request, then either the failure's
// one sentence (busy off, the typed values kept) or the done toast and the closing of the holder with
// the result (true for a result that is no plain value). Nothing more happens once the context is
// gone or the sheet holding it has finished. The result, none when asked away, failed or gone.
template <class T>
QCoro::Task<std::optional<T>> runAction(QWidget* context, std::function<QCoro::Task<T>()> request,
                                        ActionSteps steps = {}) {
    QPointer<QWidget> self(context);
    auto starting = detail::actionStart(self, steps);
    const bool go = co_await std::move(starting);
    if (!go) co_return std::nullopt;
    std::exception_ptr failure;
    std::optional<T> result;
    try {
        QCoro::Task<T> running = request();
        result.emplace(co_await std::move(running));
    } catch (...) {
        failure = std::current_exception();
    }
    if (!stillOpen(self)) co_return std::nullopt;
    if (failure) {
        detail::actionFailed(self, steps, failure);
        co_return std::nullopt;
    }
    detail::actionDone(self, steps, detail::closingValue(*result));
    co_return result;
}

}  // namespace kasro
