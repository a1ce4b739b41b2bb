// The near-expiry report: batches in stock that expire within the alert window, and those already
// expired.
#pragma once

#include <QCoroTask>
#include <QWidget>

#include "widgets/paged.h"

namespace kasro {

class KitButton;
class KitText;
class PageTopBar;

class NearExpiryScreen : public QWidget {
    Q_OBJECT
public:
    explicit NearExpiryScreen(QWidget* parent = nullptr);
    // "expiring" or "expired".
    QString shown() const { return m_shown; }
    void showBatches(const QString& which);
    PagedList* list() const { return m_list; }
    KitButton* expiringButton() const { return m_expiring; }
    KitButton* expiredButton() const { return m_expired; }
    KitText* windowText() const { return m_window; }
    qint64 days() const { return m_days; }

private:
    QCoro::Task<> loadDays();
    void sync();
    PagedView::Loader loaderFor(const QString& which) const;

    QString m_shown = QStringLiteral("expiring");
    qint64 m_days = 0;
    PageTopBar* m_bar;
    KitText* m_window;
    KitButton* m_expiring;
    KitButton* m_expired;
    PagedList* m_list;
};

}  // namespace kasro
