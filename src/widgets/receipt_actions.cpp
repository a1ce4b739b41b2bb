/*
 * Prints, shares as PDF and copies receipts and order slips, and builds the on-screen receipt.
 * Each action is a coroutine that reads the session's receipt environment when it starts and
 * reports failure through receiptToast, which speaks only while the calling widget still exists
 * and is visible. ReceiptActions maps its Print and Share buttons and its three More-menu entries
 * to string keys, and run() starts the matching coroutine detached. docBody builds one vertical
 * column from the Json document and DocBodyOptions. ReceiptCard wraps that column in a card and
 * rebuilds it whenever the document or the look changes.
 */
#include "widgets/receipt_actions.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <cmath>

#include "app_state/receipt_session.h"
#include "core/detached_task.h"
#include "core/fmt.h"
#include "core/money.h"
#include "core/records.h"
#include "core/theme.h"
#include "core/tr.h"
#include "platform/platform_registry.h"
#include "widgets/feedback.h"
#include "widgets/fonts.h"
#include "widgets/icon_store.h"
#include "widgets/item_icon.h"
#include "widgets/kit_button.h"
#include "widgets/kit_layout.h"
#include "widgets/kit_text.h"
#include "widgets/kit_views.h"
#include "widgets/look.h"

namespace kasro {

namespace {

// Toasts of an action started from a widget that is gone or hidden would speak about nothing on screen.
void receiptToast(const QPointer<QWidget>& context, const QString& message, bool error) {
    // A QPointer becomes null once its widget is destroyed, so this one test covers both a deleted
    // widget and a hidden one.
    if (context && context->isVisible()) showToast(context, message, ToastOptions{.error = error});
}

const char* const kPrintFailed = "Could not open printing on this device.";

QCoro::Task<> printDocument(QPointer<QWidget> context, PrintDocument document) {
    // Starts as failed, so a device with no printing service also gets the error toast.
    bool failed = true;
    if (Printing* printing = PlatformRegistry::instance().printing()) {
        try {
            // The context may be gone when the await resumes; the QPointer then reads null and the
            // toast below stays silent.
            const PrintOutcome outcome = co_await printing->print(context, std::move(document));
            // Only an explicit Failed outcome counts as failure; any other outcome ends quietly.
            failed = outcome == PrintOutcome::Failed;
        } catch (...) {
            // Any exception becomes the failure toast rather than escaping a coroutine that nobody
            // awaits.
            failed = true;
        }
    }
    if (failed) receiptToast(context, QString::fromLatin1(kPrintFailed), true);
}

// A band with a thin rule across its middle.
class ReceiptRule : public QWidget {
public:
    explicit ReceiptRule(int height, QWidget* parent = nullptr) : QWidget(parent) { setFixedHeight(height); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        // A one-pixel line at half the fixed height; with a height of 24 it is drawn at y = 12.
        p.fillRect(QRect(0, height() / 2, width(), 1), AppColors::line());
    }
};

// The vertical dots that open the More menu.
class ReceiptMoreButton : public QWidget {
public:
    explicit ReceiptMoreButton(QMenu* menu, QWidget* parent = nullptr) : QWidget(parent), m_menu(menu) {
        // The 48 px height matches the height the action row gives its Print and Share buttons.
        setFixedSize(40, 48);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        paintIcon(p, QRectF(rect()), QStringLiteral("more_vert"), 22, AppColors::ink());
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        // The menu opens only if the release lands inside the button, so dragging off it cancels.
        // It pops up under the button's bottom-left corner.
        if (rect().contains(event->position().toPoint())) m_menu->popup(mapToGlobal(QPoint(0, height())));
    }
    void keyPressEvent(QKeyEvent* event) override {
        // Return, Enter and Space open the menu like a click; other keys go to the base class so
        // focus navigation keeps working.
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space)
            m_menu->popup(mapToGlobal(QPoint(0, height())));
        else
            QWidget::keyPressEvent(event);
    }

private:
    // Not owned here: the menu is created with the action row as its parent.
    QMenu* m_menu;
};

KitText* receiptText(const QString& text, TextStyle style, Qt::Alignment align = Qt::AlignLeft) {
    auto* t = new KitText(QString(), style);
    // Document text such as names and notes is shown as given, never looked up as a translation
    // key.
    t->setTranslated(false);
    t->setText(text);
    t->setAlignment(align);
    return t;
}

}  // namespace

// ---- actions

QCoro::Task<> ReceiptPrint::printIt(QWidget* context, Json doc, bool a4) {
    const ReceiptEnv env = sessionReceiptEnv();
    // The a4 flag replaces the saved paper format only for the first layout; the format always
    // comes from the environment read at call time.
    const PageFormat first = a4 ? PageFormat::a4() : PrintPrefs::format(env);
    co_await printDocument(QPointer<QWidget>(context), Receipt::printDocument(doc, first, env));
}

QCoro::Task<> ReceiptPrint::share(QWidget* context, Json doc, bool a4) {
    // Taken before the await, because the share sheet can outlast the widget that asked for it.
    QPointer<QWidget> self(context);
    const ReceiptEnv env = sessionReceiptEnv();
    // The PDF is built before the share sheet opens; an empty byte array counts as failure.
    const QByteArray pdf = Receipt::pdf(doc, a4 ? PageFormat::a4() : PrintPrefs::format(env), env);
    bool failed = pdf.isEmpty();
    Sharing* sharing = PlatformRegistry::instance().sharing();
    if (!failed && sharing) {
        try {
            const ShareResult result = co_await sharing->sharePdf(context, pdf, Receipt::fileName(doc));
            failed = result.status == ShareResult::Failed;
        } catch (...) {
            failed = true;
        }
    } else {
        // Also covers a device without a sharing service: there is nothing to hand the PDF to, so
        // the user sees the error.
        failed = true;
    }
    if (failed) receiptToast(self, QStringLiteral("Could not share the receipt."), true);
}

QCoro::Task<> ReceiptPrint::copy(QWidget* context, Json doc) {
    QPointer<QWidget> self(context);
    QClipboard* clipboard = QGuiApplication::clipboard();
    // With no clipboard the copy ends silently, with no toast.
    if (!clipboard) co_return;
    clipboard->setText(Receipt::text(doc, sessionReceiptEnv()));
    receiptToast(self,
                 Receipt::isQuote(doc) ? QStringLiteral("Quotation copied. Paste it in WhatsApp or SMS.")
                                       : QStringLiteral("Receipt copied. Paste it in WhatsApp or SMS."),
                 false);
}

QCoro::Task<> ReceiptPrint::printOrderSlip(QWidget* context, QString note, QList<SlipLine> lines, QString header,
                                           QString label) {
    const ReceiptEnv env = sessionReceiptEnv();
    // Slips use the slip format from the print settings, not the receipt's paper format.
    co_await printDocument(QPointer<QWidget>(context),
                           Receipt::orderSlipDocument(PrintPrefs::slipFormat(env), note, lines, header, label, env));
}

// ---- the action row

ReceiptActions::ReceiptActions(Json doc, QWidget* parent) : QWidget(parent), m_doc(std::move(doc)) {
    // Wraps a style function so both buttons keep their filled or outlined look but share a 48 px
    // height, also on narrow layouts, and a 20 px icon.
    const auto tall = [](ButtonStyle (*styleOf)(const QWidget*)) {
        return [styleOf](const QWidget* w) {
            ButtonStyle s = styleOf(w);
            s.minimumSize.setHeight(48);
            s.narrowMinHeight = 48;
            s.iconPx = 20;
            return s;
        };
    };
    m_print = new KitButton(QStringLiteral("Print"), QStringLiteral("print"), tall(&filledButtonStyle));
    m_share = new KitButton(QStringLiteral("Share"), QStringLiteral("share"), tall(&outlinedButtonStyle));
    m_menu = new QMenu(this);
    for (const auto& [label, value] :
         {std::pair{"Print on A4", "a4"}, std::pair{"Share A4 PDF", "a4share"}, std::pair{"Copy as text", "copy"}}) {
        QAction* action = m_menu->addAction(QString::fromLatin1(label));
        action->setData(QString::fromLatin1(value));
        // The value is copied into the lambda; with this as the context object, the connection
        // ends when the row is destroyed.
        connect(action, &QAction::triggered, this, [this, v = QString::fromLatin1(value)] { run(v); });
    }
    // Created without a parent; adding it to the layout below gives it one.
    m_more = new ReceiptMoreButton(m_menu);
    m_print->setOnPressed([this] { run(QStringLiteral("print")); });
    m_share->setOnPressed([this] { run(QStringLiteral("share")); });

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    // Print and Share both have stretch 1, so they split the free width equally; the More button
    // keeps its fixed 40 px.
    row->addWidget(m_print, 1);
    row->addSpacing(8);
    row->addWidget(m_share, 1);
    row->addSpacing(4);
    row->addWidget(m_more);
    onLangChanged(this, [this] { retranslate(); });
    // Called once here so the texts are set before the first language change.
    retranslate();
}

void ReceiptActions::retranslate() {
    m_more->setToolTip(kasro::tr(QStringLiteral("More")));
    const QList<QAction*> actions = m_menu->actions();
    // These must stay in the order the constructor added the actions; the bound of 3 keeps extra
    // actions untouched.
    const char* labels[] = {"Print on A4", "Share A4 PDF", "Copy as text"};
    for (qsizetype i = 0; i < actions.size() && i < 3; ++i)
        actions[i]->setText(kasro::tr(QString::fromLatin1(labels[i])));
}

void ReceiptActions::run(const QString& entry) {
    // Each tap runs on its own; the row keeps no busy state.
    if (entry == QLatin1String("print")) startDetached(ReceiptPrint::printIt(this, m_doc));
    if (entry == QLatin1String("share")) startDetached(ReceiptPrint::share(this, m_doc));
    if (entry == QLatin1String("a4")) startDetached(ReceiptPrint::printIt(this, m_doc, true));
    if (entry == QLatin1String("a4share")) startDetached(ReceiptPrint::share(this, m_doc, true));
    if (entry == QLatin1String("copy")) startDetached(ReceiptPrint::copy(this, m_doc));
}

// ---- the on-screen receipt

ReceiptCard::ReceiptCard(Json doc, QWidget* parent) : QWidget(parent), m_doc(std::move(doc)) {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // The column is rebuilt from scratch on a look change rather than restyled in place.
    onLookChanged(this, [this] { rebuild(); });
    rebuild();
}

// Unlike ReceiptActions::setDoc, which only stores the document, this redraws the card at once.
void ReceiptCard::setDoc(Json doc) {
    m_doc = std::move(doc);
    rebuild();
}

QWidget* docBody(const Json& doc, const DocBodyOptions& options) {
    const ReceiptEnv env = sessionReceiptEnv();
    const Json shop = Receipt::shop(doc, env);
    const QString cur = Receipt::currency(doc, env);
    const bool quote = Receipt::isQuote(doc);
    // Returns a null Json for a missing key or a non-object, so absent fields read as empty values
    // below instead of failing.
    const auto at = [](const Json& m, const char* key) { return m.is_object() && m.contains(key) ? m[key] : Json(); };
    const auto money = [&](const Json& v) { return Fmt::money(v, cur); };
    const ColorFn muted = &AppColors::muted;

    auto* body = new QWidget;
    auto* col = new QVBoxLayout(body);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);

    bool head = false;  // a shop with no logo, name, address or phone shows no empty block and rule
    // The logo is drawn only when the option allows it and the shop has logo bytes; bytes that
    // fail to decode add nothing and leave head false.
    if (const auto bytes = options.logo ? Receipt::logoBytes(shop) : std::nullopt) {
        QPixmap logo;
        if (logo.loadFromData(*bytes) && !logo.isNull()) {
            auto* image = new QLabel;
            image->setObjectName(QStringLiteral("receiptLogo"));
            // Scaled to a fixed 56 px height with its aspect ratio kept.
            image->setPixmap(logo.scaledToHeight(56, Qt::SmoothTransformation));
            image->setAlignment(Qt::AlignHCenter);
            col->addWidget(image);
            col->addSpacing(6);
            head = true;
        }
    }
    if (const QString name = asStr(at(shop, "name")).trimmed(); !name.isEmpty()) {
        col->addWidget(receiptText(name, titleMediumStyle(), Qt::AlignHCenter));
        head = true;
    }
    if (const QString address = asStr(at(shop, "address")).trimmed(); !address.isEmpty()) {
        col->addWidget(receiptText(address, TextStyle{12.5, 400, 0, 0, muted}, Qt::AlignHCenter));
        head = true;
    }
    if (const QString phones = Receipt::phones(shop); !phones.isEmpty()) {
        col->addWidget(receiptText(phones, TextStyle{12.5, 400, 0, 0, muted}, Qt::AlignHCenter));
        head = true;
    }
    if (head) col->addWidget(new ReceiptRule(24));

    col->addWidget(new InfoRow(Receipt::label(doc), Receipt::ref(doc)));
    // The date, two spaces, then the time. With an empty time, "D" becomes "D  ", which is trimmed
    // to "D" unless keepDateBlanks is set.
    const QString date = Fmt::date(asStr(at(doc, "date"))) + QStringLiteral("  ") + Receipt::time(doc);
    col->addWidget(new InfoRow(QStringLiteral("Date"), options.keepDateBlanks ? date : date.trimmed()));
    const auto customer = Receipt::customer(doc);
    col->addWidget(
        new InfoRow(QStringLiteral("Customer"), customer ? *customer : kasro::tr(QStringLiteral("Walk-in"))));
    if (const QString t = Receipt::table(doc); !t.isEmpty()) col->addWidget(new InfoRow(QStringLiteral("Table"), t));
    if (const QString phone = asStr(at(doc, "customer_phone")).trimmed(); !phone.isEmpty())
        col->addWidget(new InfoRow(QStringLiteral("Phone"), phone));
    if (const QString o = Receipt::orderType(doc); !o.isEmpty())
        col->addWidget(new InfoRow(QStringLiteral("Order"), o));
    if (const QString staff = asStr(at(doc, "staff")).trimmed(); !staff.isEmpty())
        col->addWidget(new InfoRow(QStringLiteral("Served by"), staff));
    col->addWidget(new ReceiptRule(24));

    const QList<Json> lines = Receipt::lines(doc);
    if (options.lines) col->addWidget(options.lines(lines, quote, cur));
    // When a lines callback is given, its single widget replaces the rows and this loop runs over
    // an empty list; otherwise each line gets its own row widget.
    for (const Json& line : options.lines ? QList<Json>() : lines) {
        auto* row = new QWidget;
        row->setObjectName(QStringLiteral("receiptLine"));
        auto* h = new QHBoxLayout(row);
        h->setContentsMargins(0, 6, 0, 6);
        h->setSpacing(0);
        const QString icon = asStr(at(line, "icon"));
        // Shows a picture when the icon string is at most 80 characters and IconStore recognises
        // it, or when the line has a positive image_v.
        const bool picture = (icon.size() <= 80 && IconStore::isIcon(icon)) || asDouble(at(line, "image_v")) > 0;
        if (picture) {
            // Top-aligned, so a line with extras or a batch still has its icon beside the name.
            h->addWidget(ItemIcon::of(line, QStringLiteral("m"), kItemFallbackGlyph, 30), 0, Qt::AlignTop);
            h->addSpacing(8);
        }
        // The texts sit in the row's own layout, not in a widget of their own: a long document has
        // hundreds of lines.
        auto* texts = new QVBoxLayout;
        texts->setContentsMargins(0, 0, 0, 0);
        texts->setSpacing(2);
        texts->addWidget(receiptText(asStr(at(line, "name")), TextStyle{14, 600}));
        if (const QString ur = asStr(at(line, "name_ur")); !ur.isEmpty()) {
            KitText* urdu = receiptText(ur, TextStyle{12.5, 400, 0, 0, muted});
            // Urdu script runs right to left: it starts at the column's right edge.
            urdu->setAlignment(Qt::AlignRight | Qt::AlignAbsolute);
            texts->addWidget(urdu);
        }
        for (const QString& extra : Receipt::itemExtras(line)) texts->addWidget(receiptText(extra, TextStyle{12}));
        texts->addWidget(receiptText(Receipt::qtyRate(line, [&](double v) { return Fmt::money(v, cur); }),
                                     TextStyle{12.5, 400, 0, 0, muted}));
        // Batch text appears only on sales, never on quotations.
        if (const QString batch = Receipt::batchText(line); !quote && !batch.isEmpty())
            texts->addWidget(receiptText(batch, TextStyle{11.5, 400, 0, 0, muted}));
        h->addLayout(texts, 1);
        h->addSpacing(8);
        // The amount is the currency, a space and a plain number, not the money formatting used
        // for the totals.
        h->addWidget(receiptText(cur + QLatin1Char(' ') + Fmt::number(Receipt::lineAmount(line)), TextStyle{14, 700},
                                 Qt::AlignRight),
                     0, Qt::AlignTop);
        col->addWidget(row);
    }
    col->addWidget(new ReceiptRule(24));

    col->addWidget(new InfoRow(QStringLiteral("Subtotal"), money(at(doc, "subtotal"))));
    // Discount and tax rows appear only when positive; the discount is prefixed "- " and drawn in
    // red ink.
    if (asDouble(at(doc, "discount")) > 0)
        col->addWidget(new InfoRow(QStringLiteral("Discount"), QStringLiteral("- ") + money(at(doc, "discount")), false,
                                   &AppColors::redInk));
    if (asDouble(at(doc, "tax")) > 0) col->addWidget(new InfoRow(QStringLiteral("Tax"), money(at(doc, "tax"))));
    col->addWidget(new InfoRow(QStringLiteral("Total"), money(at(doc, "total")), true, &AppColors::teal800));
    // Quotations end after the totals: they have no paid, due, balance or note rows.
    if (!quote) {
        auto* paid = new InfoRow(QStringLiteral("Paid"), money(at(doc, "paid")));
        // The method is appended only when it is present and something was paid, giving "Paid
        // (method label)".
        if (const auto method = asStrOrNull(at(doc, "method")); method && asDouble(at(doc, "paid")) > 0) {
            // The method is a name, not a word to translate; the label keeps its own translation.
            paid->labelText()->setTranslated(false);
            paid->labelText()->setText(kasro::tr(QStringLiteral("Paid")) + QStringLiteral(" (") +
                                       Receipt::methodLabel(*method) + QLatin1Char(')'));
        }
        col->addWidget(paid);
        if (Money::owes(asDouble(at(doc, "due"))))
            col->addWidget(new InfoRow(QStringLiteral("Due"), money(at(doc, "due")), true, &AppColors::redInk));
        const Json balance = at(doc, "customer_balance");
        // A balance row appears whenever the balance is present and Money::same does not call it
        // zero, so negative balances show too.
        if (!balance.is_null() && !Money::same(asDouble(balance), 0))
            col->addWidget(new InfoRow(QStringLiteral("Total udhaar"), money(balance)));
        // The note shows only when the options allow it and it is not blank after trimming.
        if (const QString note = asStr(at(doc, "note")).trimmed(); options.saleNote && !note.isEmpty()) {
            col->addSpacing(8);
            col->addWidget(receiptText(note, TextStyle{12.5, 400, 0, 0, muted}));
        }
    }
    col->addSpacing(8);
    // The footer is always added, whatever Receipt::footer returns.
    col->addWidget(receiptText(Receipt::footer(doc, env), TextStyle{12.5, 400, 0, 0, muted}, Qt::AlignHCenter));
    if (options.makerLine) {
        col->addWidget(new ReceiptRule(16));
        // Painted text reads its ink when painting, so the line stays legible on every theme.
        KitText* maker =
            receiptText(Receipt::makerLine(), TextStyle{11, 400, 0, 0, &AppColors::inkSoft}, Qt::AlignHCenter);
        maker->setObjectName(QStringLiteral("receiptMaker"));
        col->addWidget(maker);
    }
    return body;
}

void ReceiptCard::rebuild() {
    // The card uses the default options: logo, maker line and sale note all on, with the rows
    // drawn one widget per line.
    QWidget* body = docBody(m_doc);
    auto* card = new AppCard(body, CardOptions{.insets = QMargins(16, 16, 16, 16)});
    if (m_body) {
        // The old card leaves the layout and is hidden at once, so it never shows beside the new
        // one. Deleting it later lets any of its pending events finish first.
        layout()->removeWidget(m_body);
        m_body->hide();
        m_body->deleteLater();
    }
    m_body = card;
    layout()->addWidget(card);
}

}  // namespace kasro
