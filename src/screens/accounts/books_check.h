// The books check card at the foot of the accounts overview: whether debits equal credits, whether
// the customers' udhaar and the suppliers' payable in the books match the records, and, for the
// owner, the rebuild of the books from the records. The overview loads the check and hands it in.
#pragma once

#include <QCoroTask>
#include <QWidget>
#include <functional>

#include "core/json.h"

class QVBoxLayout;

namespace kasro {

class KitButton;
class KitText;

class _BooksCheck : public QWidget {
    Q_OBJECT
public:
    using OnDone = std::function<QCoro::Task<>()>;
    // check: the answer of the check, an empty map when it could not be read.
    _BooksCheck(Json check, OnDone onDone, QWidget* parent = nullptr);
    // A fresh answer after the overview's reload; the busy state is kept.
    void setCheck(Json check);
    QCoro::Task<> _rebuild();

    bool busy() const { return m_busy; }
    const Json& check() const { return m_check; }
    // The owner's button; none for anyone else.
    KitButton* rebuildButton() const { return m_rebuild; }
    QWidget* content() const { return m_content; }

private:
    void sync();
    QWidget* _row(bool ok, const QString& title, const QString& text);
    QWidget* _party(const QString& title, const Json& block, const QString& savedLabel, const QString& note);

    Json m_check;
    OnDone m_onDone;
    bool m_busy = false;
    QVBoxLayout* m_col;
    QWidget* m_content = nullptr;
    KitButton* m_rebuild = nullptr;
};

}  // namespace kasro
