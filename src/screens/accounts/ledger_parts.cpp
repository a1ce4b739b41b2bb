/*
 * Holds what the ledger and the journal share: source labels, account-type tones, the measured and
 * painted card of one book line, and the opening of the record behind a line. _LineTile reads one
 * line's fields, and both its height and its paint go through _laidOut. _laidOut caches a
 * _LineCard per shown texts, width, text scale and flags, so measuring and painting share one
 * layout. _openSource sends sale and purchase lines to their screens. It finds a voucher by
 * fetching the vouchers of the kind its description names.
 */
#include "screens/accounts/ledger_parts.h"

#include <QFontMetrics>
#include <QHash>
#include <QPainter>
#include <QPointer>
#include <QTextLayout>
#include <algorithm>
#include <cmath>

#include "core/records.h"
#include "core/release_off_thread.h"
#include "core/stock_text.h"
#include "core/theme.h"
#include "core/tr.h"
#include "data/api_client.h"
#include "screens/accounts/accounts_kit.h"
#include "screens/accounts/voucher_form.h"
#include "screens/screens.h"
#include "widgets/fonts.h"
#include "widgets/stock_kit.h"
#include "widgets/web_table.h"

namespace kasro {

namespace {

// Row heights in pixels. layOut sums them for the card's height and paint steps by them, so the
// two must keep using the same constants.
constexpr int kTitleLine = 19;
constexpr int kSubLine = 17;
constexpr int kAmountLine = 20;
constexpr int kBalanceLine = 17;

TextStyle titleStyle() { return TextStyle{14, 600}; }
TextStyle subStyle() { return TextStyle{12.5, 400}; }
TextStyle amountStyle() { return TextStyle{13.5, 700}; }
TextStyle balanceStyle() { return TextStyle{12, 400}; }

// The text broken into at most maxLines lines of the width, the last one cut with an ellipsis when
// more follows (a single line is cut where it is painted).
QStringList wrapped(const QString& text, const TextStyle& style, int width, int maxLines) {
    QStringList out;
    // Empty text or no room gives no lines. The caller still reserves one row for it.
    if (text.isEmpty() || width <= 0) return out;
    // When the text fits, or only one line is allowed, it is kept whole. The painter cuts it at
    // paint time.
    if (maxLines <= 1 || textLineWidth(text, style) <= width) {
        out << text;
        return out;
    }
    const QFont font = uiFont(style.px, style.weight);
    QTextLayout layout(text, font);
    layout.beginLayout();
    int used = 0;
    // Up to maxLines - 1 lines are broken by QTextLayout. Whatever remains goes into the last
    // line, elided at the width. With maxLines 2 and a long description, one wrapped line is
    // followed by the elided rest.
    while (out.size() < maxLines - 1) {
        QTextLine line = layout.createLine();
        // An invalid line means the text ran out, so nothing remains to elide.
        if (!line.isValid()) break;
        line.setLineWidth(width);
        out << text.mid(line.textStart(), line.textLength()).trimmed();
        used = line.textStart() + line.textLength();
    }
    layout.endLayout();
    const QString rest = text.mid(used).trimmed();
    if (!rest.isEmpty()) out << QFontMetrics(font).elidedText(rest, Qt::ElideRight, width);
    return out;
}

_LineCard layOut(const _LineTile& tile, int width) {
    _LineCard card;
    card.amount = tile.amount();
    if (tile.showBalance) card.balance = tile.balance();
    double right = textLineWidth(card.amount, amountStyle());
    if (tile.showBalance) right = std::max(right, textLineWidth(card.balance, balanceStyle()));
    // The right column is as wide as the wider of the amount and the balance, rounded up plus 2. A
    // gap of 12 separates it from the text column.
    card.rightWidth = int(std::ceil(right)) + 2;
    const int textW = std::max(0, width - card.rightWidth - 12);
    card.title = wrapped(tile.title(), titleStyle(), textW, 2);
    card.subtitle = wrapped(tile.subtitle(), subStyle(), textW, tile.showAccount ? 2 : 1);
    // Each text block reserves at least one row. A two-line title over one subtitle line gives
    // 2*19+2+17 = 57. One line of each gives 38, which beats the right column's 20+17 = 37 in the
    // ledger.
    const int left =
        std::max<int>(1, card.title.size()) * kTitleLine + 2 + std::max<int>(1, card.subtitle.size()) * kSubLine;
    card.height = std::max(left, kAmountLine + (tile.showBalance ? kBalanceLine : 0));
    return card;
}

}  // namespace

// The order of this static list is the order of the journal's Source drop-down.
const QList<QPair<QString, QString>>& sourceLabels() {
    static const QList<QPair<QString, QString>> labels{
        {QStringLiteral("sale"), QStringLiteral("Sale")},
        {QStringLiteral("payment"), QStringLiteral("Payment")},
        {QStringLiteral("purchase"), QStringLiteral("Purchase")},
        {QStringLiteral("sup_payment"), QStringLiteral("Supplier payment")},
        {QStringLiteral("cust_opening"), QStringLiteral("Customer opening")},
        {QStringLiteral("sup_opening"), QStringLiteral("Supplier opening")},
        {QStringLiteral("stock"), QStringLiteral("Stock change")},
        {QStringLiteral("voucher"), QStringLiteral("Entry")},
        {QStringLiteral("acct_opening"), QStringLiteral("Account opening")}};
    return labels;
}

QString sourceLabel(const QString& refType) {
    for (const auto& [type, label] : sourceLabels())
        if (type == refType) return label;
    // An unknown type is shown raw rather than being hidden.
    return refType;
}

Tone _typeTone(const QString& accountType) {
    if (accountType == QLatin1String("asset")) return Tone::info;
    if (accountType == QLatin1String("liability")) return Tone::warn;
    if (accountType == QLatin1String("income")) return Tone::ok;
    if (accountType == QLatin1String("expense")) return Tone::bad;
    return Tone::neutral;
}

double _lineAmount(const Json& line, const char* key) {
    const double v = asDouble(fieldOf(line, key));
    // NaN or infinity becomes 0, so sums, comparisons and formatting stay finite.
    return std::isfinite(v) ? v : 0;
}

// ---- the line card

QString _LineTile::title() const { return asStr(fieldOf(line, "description")); }

QString _LineTile::subtitle() const {
    QStringList parts;
    // The parts are joined with a middle dot, for example the day, then "code name" when the
    // account is shown, then the source label.
    parts << dayText(fieldOf(line, "date"));
    if (showAccount) parts << asStr(fieldOf(line, "code")) + QLatin1Char(' ') + asStr(fieldOf(line, "account"));
    // The source is shown as written: the journal's Source filter carries its translation.
    parts << sourceLabel(asStr(fieldOf(line, "ref_type")));
    return parts.join(QStringLiteral(" · "));
}

QString _LineTile::amount() const {
    const double debit = _lineAmount(line, "debit");
    // Only a positive debit counts as a debit. A line with both sides 0 reads as "Credit (out)"
    // with a zero amount.
    if (debit > 0) return kasro::tr(QStringLiteral("Debit (in)")) + QLatin1Char(' ') + _money(debit);
    return kasro::tr(QStringLiteral("Credit (out)")) + QLatin1Char(' ') + _money(_lineAmount(line, "credit"));
}

QColor _LineTile::amountColor() const {
    return _lineAmount(line, "debit") > 0 ? AppColors::blueInk() : AppColors::amberInk();
}

QString _LineTile::balance() const { return _money(_lineAmount(line, "balance")); }

QColor _LineTile::balanceColor() const {
    // A negative balance takes the colour that _redIfNegative gives it. Any other balance falls
    // back to the muted colour.
    return _redIfNegative(Json(_lineAmount(line, "balance"))).value_or(AppColors::muted());
}

bool _LineTile::tappable() const {
    const QString type = asStr(fieldOf(line, "ref_type"));
    // These are exactly the types _openSource acts on, so a tap never leads to an open that does
    // nothing.
    return type == QLatin1String("sale") || type == QLatin1String("purchase") || type == QLatin1String("voucher");
}

std::shared_ptr<const _LineCard> _laidOut(const _LineTile& tile, int width) {
    // Keyed by every text the card shows (so a language change or a new answer lays out afresh),
    // the width, the text scale and what the card holds.
    static QHash<QString, std::shared_ptr<const _LineCard>> kept;
    // Past 4096 entries the whole cache is dropped. Cards already handed out stay alive through
    // their shared pointers.
    if (kept.size() > 4096) kept.clear();
    // The control character 1 separates the fields, so adjacent texts cannot run together into
    // another card's key.
    const QChar sep(1);
    const QString key = tile.title() + sep + tile.subtitle() + sep + tile.amount() + sep +
                        (tile.showBalance ? tile.balance() : QString()) + sep + QString::number(width) + sep +
                        QString::number(textScale()) + sep + QChar(tile.showBalance ? u'b' : u'-') +
                        QChar(tile.showAccount ? u'a' : u'-');
    // operator[] inserts an empty slot on a miss. The slot is filled once, and every later call
    // for the same key returns that card.
    std::shared_ptr<const _LineCard>& slot = kept[key];
    if (!slot) slot = std::make_shared<const _LineCard>(layOut(tile, width));
    return slot;
}

int _LineTile::height(int width) const { return _laidOut(*this, width)->height; }

void _LineTile::paint(QPainter& p, const QRect& r) const {
    const std::shared_ptr<const _LineCard> card = _laidOut(*this, r.width());
    // QRect::right() is inclusive, so the +1 makes the right column end exactly at the rect's
    // edge.
    const int right = r.right() - card->rightWidth + 1;
    TextStyle amountText = amountStyle();
    amountText.color = fixedColor(amountColor());
    paintTextLine(p, QRectF(right, r.top(), card->rightWidth, kAmountLine), card->amount, amountText, Qt::AlignRight);
    if (showBalance) {
        TextStyle balanceText = balanceStyle();
        balanceText.color = fixedColor(balanceColor());
        paintTextLine(p, QRectF(right, r.top() + kAmountLine, card->rightWidth, kBalanceLine), card->balance,
                      balanceText, Qt::AlignRight);
    }
    // This reproduces layOut's text width (width - rightWidth - 12), so the painted lines break
    // where they were measured.
    const int textW = std::max(0, right - r.left() - 12);
    int y = r.top();
    TextStyle titleText = titleStyle();
    titleText.color = &AppColors::ink;
    for (const QString& l : card->title) {
        paintTextLine(p, QRectF(r.left(), y, textW, kTitleLine), l, titleText, Qt::AlignLeft);
        y += kTitleLine;
    }
    // An empty title still takes one row, as layOut's max(1, ...) counted it, so the subtitle
    // lands inside the measured height.
    if (y == r.top()) y += kTitleLine;
    y += 2;
    TextStyle subText = subStyle();
    subText.color = &AppColors::muted;
    for (const QString& l : card->subtitle) {
        paintTextLine(p, QRectF(r.left(), y, textW, kSubLine), l, subText, Qt::AlignLeft);
        y += kSubLine;
    }
}

// ---- opening the record behind a line

QString _voucherKindOf(const QString& description) {
    // "EXP-0012" gives "EXP", so expense. A description without a dash is compared whole, and any
    // other prefix means journal.
    const QString prefix = description.section(QLatin1Char('-'), 0, 0).trimmed();
    if (prefix == QLatin1String("EXP")) return QStringLiteral("expense");
    if (prefix == QLatin1String("INC")) return QStringLiteral("income");
    if (prefix == QLatin1String("TRF")) return QStringLiteral("transfer");
    return QStringLiteral("journal");
}

QCoro::Task<> _openSource(QWidget* context, Json line) {
    QPointer<QWidget> page(context);
    const QString type = asStr(fieldOf(line, "ref_type"));
    const QString uid = asStr(fieldOf(line, "ref_uid")).trimmed();
    // The page pointer is checked again after every await, since the calling page can close while
    // a screen or a request is pending.
    if (uid.isEmpty() || !page) co_return;
    if (type == QLatin1String("sale") || type == QLatin1String("purchase")) {
        const QString id =
            type == QLatin1String("sale") ? QStringLiteral("sales.sale") : QStringLiteral("purchases.purchase");
        QCoro::Task<QVariant> opening = openScreen(page, id, Json{{"uid", toStd(uid)}});
        co_await std::move(opening);
        co_return;
    }
    if (type != QLatin1String("voucher")) co_return;
    bool ok = false;
    const qint64 id = uid.toLongLong(&ok);
    // A voucher reference that is not an integer opens nothing.
    if (!ok) co_return;
    const QString kind = _voucherKindOf(asStr(fieldOf(line, "description")));
    std::function<QCoro::Task<Json>()> request = [kind] {
        return ApiClient::instance().get(
            QStringLiteral("/accounts/vouchers"),
            {{QStringLiteral("kind"), kind}, {QStringLiteral("limit"), QStringLiteral("50000")}});
    };
    auto asking = apiCall<Json>(page, request);
    const std::optional<Json> answer = co_await asking;
    if (!page || !answer || !answer->is_array()) co_return;
    for (const Json& v : *answer) {
        if (!v.is_object() || asInt(fieldOf(v, "id")) != id) continue;
        auto showing = showVoucherForm(page, kind, v);
        co_await showing;
        co_return;
    }
}

LedgerAnswer _keepLedger(Json answer) { return LedgerAnswer(new Json(std::move(answer)), &releaseOffThread<Json>); }

}  // namespace kasro
