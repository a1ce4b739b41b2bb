// What the report cards and the items sold view share: the loader card that runs one request, the
// opening of a product's page, and the small picture tile of a product.
#pragma once

#include <QCoroTask>
#include <QWidget>
#include <functional>
#include <optional>

#include "core/json.h"

class QPainter;
class QRectF;
class QStackedLayout;

namespace kasro {

class AppCard;
class KitButton;
class KitText;

// Runs one request and shows a spinner card until the first answer, an error card with "Retry" when
// it fails, and otherwise its content, into which `apply` pushes the answer. Reloads quietly on
// every data change; a failed reload keeps the answer on screen; an answer overtaken by a later
// load is dropped. The first load starts when the loader is first shown.
class ReportLoader : public QWidget {
    Q_OBJECT
public:
    using Loader = std::function<QCoro::Task<Json>()>;
    using Apply = std::function<void(const Json& answer)>;
    enum class Showing { Spinner, Error, Content };

    ReportLoader(Loader loader, QWidget* content, Apply apply, QWidget* parent = nullptr);

    // A new key: forgets the answer and the error and loads with the spinner.
    void restart(Loader loader);
    QCoro::Task<> load();

    const std::optional<Json>& data() const { return m_data; }
    const std::optional<QString>& error() const { return m_error; }
    qint64 generation() const { return m_generation; }
    bool started() const { return m_started; }
    bool loading() const { return m_loading; }
    Showing showing() const;
    QWidget* content() const { return m_content; }
    KitButton* retryButton() const { return m_retry; }
    KitText* errorText() const { return m_errorText; }

Q_SIGNALS:
    void stateChanged();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void sync();

    Loader m_loader;
    QWidget* m_content;
    Apply m_apply;
    QStackedLayout* m_stack;
    AppCard* m_spinnerCard;
    AppCard* m_errorCard;
    KitText* m_errorText;
    KitButton* m_retry;
    std::optional<Json> m_data;
    std::optional<QString> m_error;
    qint64 m_generation = 0;
    bool m_started = false;
    bool m_loading = false;
};

// Pushes the product's detail page on the stack above the context (its result is not awaited).
void openProductPage(QWidget* context, const QString& uid);

// The small picture tile of a product in painted rows: its photo, else its icon, else its initials.
void paintItemTile(QPainter& painter, const QRectF& box, const Json& row);

}  // namespace kasro
