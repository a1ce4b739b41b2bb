// AsyncView: a view that loads its data once when first shown, with a spinner, an error view with
// "Try again", and the screen's own content once data is there. LiveView reloads it on every
// data change. The newest load's answer wins; a failed reload after data keeps the data.
#pragma once

#include <QCoroTask>
#include <QPointer>
#include <QWidget>
#include <any>
#include <functional>
#include <optional>

#include "data/api_exception.h"

class QStackedLayout;

namespace kasro {

class LoadingView;
class ErrorView;

class AsyncViewBase : public QWidget {
    Q_OBJECT
public:
    enum class Showing { Loading, Error, Content };

    // Starts a new load; completes when it has finished or been overtaken. Never throws.
    // showSpinner: a view without data shows its spinner again (the error view's "Try again").
    QCoro::Task<> reload(bool showSpinner = false);
    // Starts a load of other data in place: loading() until it ends, while the content stays on
    // screen (no spinner, no swap of the page), for a screen that blanks what it must itself. When
    // no data comes, the error view shows, as on a first load.
    QCoro::Task<> renew();
    // The first load, unless one has started (showing the view does this).
    void start();

    bool loading() const { return m_loading; }
    const std::optional<ApiException>& error() const { return m_error; }
    qint64 generation() const { return m_generation; }
    bool hasData() const { return m_hasData; }
    bool started() const { return m_started; }
    Showing showing() const;

    QWidget* content() const { return m_content; }
    LoadingView* loadingView() const { return m_loadingView; }
    ErrorView* errorView() const { return m_errorView; }

Q_SIGNALS:
    // After every change of what the view shows or knows (data, error, loading).
    void stateChanged();

protected:
    AsyncViewBase(QWidget* content, const QString& loadingText, QWidget* parent);
    virtual QCoro::Task<std::any> fetch() = 0;
    // The answer is the view's to keep: moved in, never copied.
    virtual void apply(std::any& data) = 0;
    void showEvent(QShowEvent* event) override;

private:
    void sync();
    QCoro::Task<> load(bool showSpinner, bool renewing);

    QStackedLayout* m_stack;
    LoadingView* m_loadingView;
    ErrorView* m_errorView;
    QWidget* m_content;
    bool m_loading = true;
    bool m_hasData = false;
    bool m_started = false;
    // From a renew until data comes: the data shown is no longer the view's.
    bool m_renewing = false;
    qint64 m_generation = 0;
    std::optional<ApiException> m_error;
};

template <class T>
class AsyncView : public AsyncViewBase {
public:
    using Loader = std::function<QCoro::Task<T>()>;
    // Pushes the loaded data into the content (the screen's sync); the content widget is made once
    // by the screen and kept, so focus and carets survive reloads. It reloads through reload().
    using Apply = std::function<void(const T& data)>;

    AsyncView(Loader loader, QWidget* content, Apply apply, const QString& loadingText = {}, QWidget* parent = nullptr)
        : AsyncViewBase(content, loadingText, parent), m_loader(std::move(loader)), m_apply(std::move(apply)) {}

    // The loader of the next load (the current load keeps its own).
    void setLoader(Loader loader) { m_loader = std::move(loader); }
    // Other data from now on, loaded in place (renew); the view lets go of the data of before (the
    // screen keeps what it still needs of it). The answer may already be in when this returns.
    QCoro::Task<> renewWith(Loader loader) {
        m_loader = std::move(loader);
        m_data.reset();
        return renew();
    }
    const std::optional<T>& data() const { return m_data; }

protected:
    QCoro::Task<std::any> fetch() override { return wrap(m_loader); }
    void apply(std::any& data) override {
        m_data = std::move(std::any_cast<T&>(data));
        if (m_apply) m_apply(*m_data);
    }

private:
    // The loader is copied into the coroutine's frame, so a load survives a setLoader.
    static QCoro::Task<std::any> wrap(Loader loader) { co_return std::any(co_await loader()); }

    Loader m_loader;
    Apply m_apply;
    std::optional<T> m_data;
};

// Calls fn on every DataBus::changed while owner lives and is on screen (LiveView's subscription,
// a screen's reload). A widget owner leaves the screen when it is closed, or when it was shown once
// and is no longer inside a visible window (taken out of it, or its window closed); from then on a
// change does nothing, also while its deletion is still pending. A widget never shown yet (built
// before its window opens) and a hidden page of a visible window still take part.
void onDataChanged(QObject* owner, std::function<void()> fn);
// Whether onDataChanged still calls the owner (see there).
bool dataChangesReach(const QObject* owner);

// An AsyncView that reloads, without the spinner, on every data change once its first load began.
template <class T>
class LiveView : public AsyncView<T> {
public:
    LiveView(typename AsyncView<T>::Loader loader, QWidget* content, typename AsyncView<T>::Apply apply,
             QWidget* parent = nullptr)
        : AsyncView<T>(std::move(loader), content, std::move(apply), QString(), parent) {
        onDataChanged(this, [this] {
            if (this->started()) this->reload(false);
        });
    }
};

}  // namespace kasro
