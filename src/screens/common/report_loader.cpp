/*
 * Implements ReportLoader as a three-page stacked layout (spinner card, error card with Retry,
 * then the caller's content), and sync() picks the visible page from m_data and m_error. Loads
 * begin on the first show, on Retry, on any data change once started, and on restart. Each load
 * takes a fresh generation number, and its answer is dropped if a later load or restart has bumped
 * that number meanwhile. A success stores the answer and hands it to the apply callback; a failure
 * only records the message, so earlier data keeps the content page up. Two small helpers open a
 * product page and paint an item tile.
 */
#include "screens/common/report_loader.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QStackedLayout>
#include <QVBoxLayout>

#include "core/detached_task.h"
#include "core/records.h"
#include "core/theme.h"
#include "core/tr.h"
#include "data/api_exception.h"
#include "screens/common/pos_pictures.h"
#include "screens/screens.h"
#include "widgets/async_view.h"
#include "widgets/fonts.h"
#include "widgets/item_icon.h"
#include "widgets/kit_button.h"
#include "widgets/kit_layout.h"
#include "widgets/kit_text.h"
#include "widgets/page_stack.h"
#include "widgets/tone.h"

namespace kasro {

ReportLoader::ReportLoader(Loader loader, QWidget* content, Apply apply, QWidget* parent)
    : QWidget(parent), m_loader(std::move(loader)), m_content(content), m_apply(std::move(apply)) {
    // The order in which pages are added fixes the indices sync() uses: 0 spinner, 1 error, 2
    // content.
    m_stack = new QStackedLayout(this);
    m_stack->setContentsMargins(0, 0, 0, 0);

    auto* spinBox = new QWidget;
    auto* spinRow = new QHBoxLayout(spinBox);
    spinRow->setContentsMargins(0, 0, 0, 0);
    spinRow->addStretch(1);
    spinRow->addWidget(new Spinner(24, 2.4, &AppColors::teal700));
    spinRow->addStretch(1);
    m_spinnerCard = new AppCard(spinBox);
    // Each card sits at the top of a holder with a stretch below it, so the card keeps its own
    // height instead of filling the page.
    auto* spinHolder = new QWidget;
    auto* spinCol = new QVBoxLayout(spinHolder);
    spinCol->setContentsMargins(0, 0, 0, 0);
    spinCol->addWidget(m_spinnerCard);
    spinCol->addStretch(1);
    m_stack->addWidget(spinHolder);

    auto* errBox = new QWidget;
    auto* errRow = new QHBoxLayout(errBox);
    errRow->setContentsMargins(0, 0, 0, 0);
    m_errorText = new KitText(QString(), TextStyle{13, 400, 0, 0, &AppColors::muted});
    // Error text arrives already translated or as the service worded it, so it is not translated a
    // second time.
    m_errorText->setTranslated(false);
    m_errorText->setFit(KitText::Fit::Wrap);
    errRow->addWidget(m_errorText, 1);
    m_retry = new KitButton(QStringLiteral("Retry"), QStringLiteral("refresh"),
                            [](const QWidget* c) { return textButtonStyle(c); });
    // A guarded pointer, because the Retry and data-change callbacks can outlive this widget; once
    // it is destroyed they start nothing.
    QPointer<ReportLoader> self(this);
    m_retry->setOnPressed([self] {
        if (self) startDetached(self->load());
    });
    errRow->addWidget(m_retry);
    m_errorCard = new AppCard(errBox);
    auto* errHolder = new QWidget;
    auto* errCol = new QVBoxLayout(errHolder);
    errCol->setContentsMargins(0, 0, 0, 0);
    errCol->addWidget(m_errorCard);
    errCol->addStretch(1);
    m_stack->addWidget(errHolder);
    m_stack->addWidget(m_content);

    // Data changes that arrive before the first show are ignored, since showEvent does the first
    // load.
    onDataChanged(this, [self] {
        if (self && self->m_started) startDetached(self->load());
    });
    // With neither data nor an error yet, this shows the spinner page.
    sync();
}

ReportLoader::Showing ReportLoader::showing() const {
    // Data takes precedence over an error, so a failed reload after a success keeps the content
    // showing.
    if (m_data) return Showing::Content;
    return m_error ? Showing::Error : Showing::Spinner;
}

void ReportLoader::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Only the first show starts a load; later shows keep whatever is already there.
    if (m_started) return;
    m_started = true;
    startDetached(load());
}

void ReportLoader::restart(Loader loader) {
    m_loader = std::move(loader);
    m_data.reset();
    m_error.reset();
    ++m_generation;  // whatever is on its way belongs to the old key
    sync();
    // Before the first show nothing loads here, and showEvent will then run the new loader.
    if (m_started) startDetached(load());
}

QCoro::Task<> ReportLoader::load() {
    QPointer<ReportLoader> self(this);
    // A direct call also counts as started, so data changes reload from then on.
    m_started = true;
    // Example: two loads in flight take generations 3 and 4; when 3 answers, m_generation is
    // already 4, so its answer is dropped and only 4's is shown.
    const qint64 mine = ++m_generation;
    m_loading = true;
    Loader loader = m_loader;
    std::optional<Json> answer;
    QString failure;
    try {
        auto request = loader();
        answer = co_await request;
    } catch (const ApiException& e) {
        failure = e.message;
    } catch (...) {
        failure = kasro::tr(ApiException::generalMessage());
    }
    // self is checked first because the widget may be gone after the await; a stale generation
    // means a newer load or restart owns the state, so m_loading is left for it.
    if (!self || mine != self->m_generation) co_return;
    m_loading = false;
    // answer is empty only when an exception was caught, in which case failure holds the message.
    if (answer) {
        m_data = std::move(answer);
        m_error.reset();
        if (m_apply) m_apply(*m_data);
    } else {
        m_error = failure;
    }
    sync();
}

void ReportLoader::sync() {
    m_errorText->setText(m_error.value_or(QString()));
    const Showing s = showing();
    // Maps Showing onto the page indices fixed in the constructor.
    m_stack->setCurrentIndex(s == Showing::Spinner ? 0 : s == Showing::Error ? 1 : 2);
    Q_EMIT stateChanged();
}

void openProductPage(QWidget* context, const QString& uid) {
    // An empty uid opens nothing.
    if (!uid.isEmpty()) startScreen(context, QStringLiteral("products.product"), Json{{"uid", toStd(uid)}});
}

void paintItemTile(QPainter& p, const QRectF& box, const Json& row) {
    // save and restore keep the antialiasing hint from leaking into the caller's painter.
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    PosPictures::paintRow(p, box, row);
    p.restore();
}

}  // namespace kasro
