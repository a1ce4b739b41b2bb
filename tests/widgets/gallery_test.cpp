// Renders every element of the widget kit, wide and narrow, light and dark, English and Roman Urdu,
// to build/gallery/*.png for the eye, and checks what can be checked while switching live.
#include "support/gallery.h"

#include <QDir>
#include <QImage>
#include <QLineEdit>
#include <QScrollArea>

#include "core/tr.h"
#include "kit_fixture.h"
#include "support/translation.h"
#include "widgets/app_style.h"
#include "widgets/async_view.h"
#include "widgets/kit_button.h"
#include "widgets/kit_layout.h"
#include "widgets/kit_marks.h"
#include "widgets/kit_views.h"
#include "widgets/layout.h"
#include "widgets/look.h"
#include "widgets/search_field.h"

namespace kasro {
namespace {

using test::KitTest;
using test::setLang;
using test::setTheme;
using test::settle;

// Lays the items out left to right, vertically centred, with 4 px above and below; the trailing
// stretch packs them at the left instead of spreading them over the width.
QWidget* rowOf(const QList<QWidget*>& items, int spacing = 8) {
    auto* row = new QWidget;
    auto* box = new QHBoxLayout(row);
    box->setContentsMargins(0, 4, 0, 4);
    box->setSpacing(spacing);
    for (QWidget* w : items) box->addWidget(w, 0, Qt::AlignVCenter);
    box->addStretch(1);
    return row;
}

// A title in 14 px weight 600 over a muted 12 px subtitle, both shown as given, with translation
// switched off.
QWidget* twoLine(const QString& title, const QString& sub) {
    auto* w = new QWidget;
    auto* box = new QVBoxLayout(w);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(2);
    auto* t = new KitText(title, TextStyle{14, 600});
    t->setTranslated(false);
    box->addWidget(t);
    auto* s = new KitText(sub, TextStyle{12, 400, 0, 0, &AppColors::muted});
    s->setTranslated(false);
    box->addWidget(s);
    return w;
}

// Everything the kit has, on one page; the elements the test looks at are kept.
struct Gallery {
    // Builds one page holding every kit element, top to bottom, and keeps pointers to the ones the
    // tests read back. The AppFrame is created last, around the finished page.
    Gallery() {
        page = new QWidget;
        auto* col = new QVBoxLayout(page);
        col->setContentsMargins(16, 16, 16, 16);
        col->setSpacing(6);
        // Each element goes straight into the page's one column in order, so the rendered image
        // follows the order of this constructor.
        auto add = [&](QWidget* w) { col->addWidget(w); };

        add(new PageHead(QStringLiteral("Products"), QStringLiteral("Stock and prices"),
                         {new WebButton(
                              QStringLiteral("Export"), QStringLiteral("download"), [] {}, WebButtonKind::outline),
                          new WebButton(
                              QStringLiteral("New Sale"), QStringLiteral("add"), [] {}, WebButtonKind::amber)}));
        // Kept because its height must differ between the wide and narrow layouts.
        search = new SearchField(QStringLiteral("Search products..."));
        add(search);

        // followLayout() is called on this header alone; the other section headers are added
        // without it.
        auto* head = new SectionHeader(QStringLiteral("Today"), new CountBadge(7));
        head->followLayout();
        add(head);
        // Kept so the test can check that its value text reads the same in every language.
        kpi = new KpiTile(QStringLiteral("Sales"), QStringLiteral("Rs 48,250"), QStringLiteral("Today"), 12.6,
                          QStringLiteral("payments"), Tone::ok);
        add(new TileRow({kpi,
                         new KpiTile(QStringLiteral("Profit"), QStringLiteral("Rs 9,870"), QString(), -0.5,
                                     QStringLiteral("trending_up"), Tone::info),
                         new KpiTile(QStringLiteral("Expenses"), QStringLiteral("Rs 1,200"),
                                     QStringLiteral("This month"), 0, QStringLiteral("receipt_long"), Tone::warn)}));
        // The second tile passes a tap callback and the third a value colour; the first passes
        // neither.
        add(new TileRow({new StatTile(QStringLiteral("inventory_2"), QStringLiteral("1,284"),
                                      QStringLiteral("Products"), QStringLiteral("Low stock"), Tone::ok),
                         new StatTile(QStringLiteral("warning_amber"), QStringLiteral("6"),
                                      QStringLiteral("Near expiry"), QString(), Tone::warn, {}, [] {}),
                         new StatTile(QStringLiteral("money_off"), QStringLiteral("Rs 23,400"),
                                      QStringLiteral("Udhaar"), QString(), Tone::bad, &AppColors::redInk)}));

        add(new SectionHeader(QStringLiteral("Recent sales")));
        // Three numbered rows of sample bills; only the first card is kept, and the test expects
        // its shown serial to be 1 whatever the theme or language.
        for (int i = 1; i <= 3; ++i) {
            auto* inner = twoLine(QStringLiteral("Bill S-10%1").arg(i), QStringLiteral("12 Mar 2025 · Cash"));
            auto* card = new AppCard(inner, CardOptions{.insets = {12, 10, 12, 10}, .onTap = [] {}});
            if (i == 1) numbered = card;
            add(new RowSerial(i, 26, card));
        }
        auto* info = new QWidget;
        auto* infoBox = new QVBoxLayout(info);
        infoBox->setContentsMargins(0, 0, 0, 0);
        infoBox->addWidget(new InfoRow(QStringLiteral("Customer"), QStringLiteral("Ahmed Traders")));
        infoBox->addWidget(new InfoRow(QStringLiteral("Discount"), QStringLiteral("Rs 50"), false, &AppColors::redInk));
        infoBox->addWidget(new InfoRow(QStringLiteral("Total"), QStringLiteral("Rs 3,400.50"), true));
        // The info card is limited to 520 px, so on the wide page it does not stretch across the
        // frame.
        add(new Constrained(new AppCard(info), 520));

        add(new SectionHeader(QStringLiteral("Status")));
        QList<QWidget*> pills;
        const std::vector<std::pair<Tone, QString>> tones = {{Tone::ok, QStringLiteral("Paid")},
                                                             {Tone::warn, QStringLiteral("Low stock")},
                                                             {Tone::bad, QStringLiteral("Expired")},
                                                             {Tone::info, QStringLiteral("Draft")},
                                                             {Tone::neutral, QStringLiteral("Cash")}};
        for (const auto& [tone, text] : tones) {
            // Only the ok pill gets an icon; the others pass an empty icon name.
            auto* pill = new Pill(text, tone, tone == Tone::ok ? QStringLiteral("check") : QString());
            // The bad-tone pill is kept so its background pixel can be compared with
            // toneBg(Tone::bad) after each theme switch.
            if (tone == Tone::bad) badPill = pill;
            pills << pill;
        }
        add(rowOf(pills));
        add(rowOf({new IconBadge(QStringLiteral("storefront"), Tone::ok, 26),
                   new IconBadge(QStringLiteral("warning_amber"), Tone::warn, 36),
                   new IconBadge(QStringLiteral("error_outline"), Tone::bad, 44),
                   new IconBadge(QStringLiteral("info_outline"), Tone::info, 52)}));
        // The change badges cover zero, small and large values of both signs; the count badges
        // cover 3, 99 and 250.
        add(rowOf({new ChangeBadge(0), new ChangeBadge(0.4), new ChangeBadge(-0.5), new ChangeBadge(12.6),
                   new ChangeBadge(-250), new CountBadge(3), new CountBadge(99), new CountBadge(250),
                   new InitialsBox(QStringLiteral("Green Valley Foods")), new InitialsBox(QStringLiteral("Store"))}));
        // This label does not translate its own text, so it is given translated text here and set
        // again on every language change.
        auto* required = new RequiredLabel(kasro::tr(QStringLiteral("Product name")));  // callers translate it
        onLangChanged(required, [required] { required->setText(kasro::tr(QStringLiteral("Product name"))); });
        add(rowOf({required, new OneLine(QStringLiteral("Saving..."), TextStyle{13.5, 600})}, 24));

        notice = new NoticeBox(QStringLiteral("Stock is low"), Tone::warn);
        add(notice);
        add(new NoticeBox(
            QStringLiteral("Could not load"), Tone::bad,
            {.title = QStringLiteral("Something went wrong"),
             .action = new WebButton(
                 QStringLiteral("Try again"), QStringLiteral("refresh"), [] {}, WebButtonKind::outline)}));
        add(new NoticeBox(QStringLiteral("Synced."), Tone::ok));
        add(new NoticeBox(QStringLiteral("No internet connection. Check your network and try again."), Tone::info));

        add(new SectionHeader(QStringLiteral("Buttons")));
        busy = new BusyButton(
            QStringLiteral("Saving..."), [] {}, true);
        // The minimum width keeps the busy button from shrinking to its contents.
        busy->setMinimumWidth(140);
        // Two rows, so that the narrow page keeps the phone width it is rendered at.
        add(rowOf({new WebButton(QStringLiteral("Add product"), QStringLiteral("add"), [] {}),
                   new WebButton(
                       QStringLiteral("New Sale"), QStringLiteral("point_of_sale"), [] {}, WebButtonKind::amber),
                   new WebButton(
                       QStringLiteral("Print"), QStringLiteral("print"), [] {}, WebButtonKind::outline)}));
        // An Export button with no action callback, next to the busy button.
        add(rowOf({new WebButton(QStringLiteral("Export"), QStringLiteral("download"), nullptr), busy}));
        add(new FormActions({new BusyButton(
                                 QStringLiteral("Save"), [] {}, false, QStringLiteral("check")),
                             new KitButton(QStringLiteral("Cancel"), QString(), &outlinedButtonStyle)}));
        add(new DeskColumns(
            {new AppCard(twoLine(QStringLiteral("Left column"), QStringLiteral("Customer and payment")))},
            {new AppCard(twoLine(QStringLiteral("Right column"), QStringLiteral("Lines and totals")))}, 0));
        add(new DeskEnd(new WebButton(
            QStringLiteral("Add line"), QStringLiteral("add"), [] {}, WebButtonKind::outline)));

        auto* views = new QWidget;
        // A box layout, not a QHBoxLayout, so its direction can be switched by onWideChanged
        // below.
        auto* viewsBox = new QBoxLayout(QBoxLayout::LeftToRight, views);
        viewsBox->setContentsMargins(0, 0, 0, 0);
        // Side by side on the wide page, one under the other on the narrow one, as a screen would.
        onWideChanged(views, [viewsBox](bool wide) {
            viewsBox->setDirection(wide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
        });
        empty = new EmptyState(QStringLiteral("inbox"), QStringLiteral("No products yet"),
                               QStringLiteral("Add your first product to start selling."),
                               new WebButton(QStringLiteral("Add product"), QStringLiteral("add"), [] {}));
        error = new ErrorView(
            QStringLiteral("No internet connection. Check your network and try again."), [] {}, true);
        auto* loading = new LoadingView(QStringLiteral("Loading..."));
        // Each is cast to QWidget* so the braced list has one element type for the loop.
        for (QWidget* w :
             {static_cast<QWidget*>(empty), static_cast<QWidget*>(error), static_cast<QWidget*>(loading)}) {
            // Zero insets let each view fill its card; the 260 px minimum gives them room to show.
            auto* card = new AppCard(w, CardOptions{.insets = {0, 0, 0, 0}});
            card->setMinimumHeight(260);
            viewsBox->addWidget(card, 1);
        }
        add(views);
        col->addStretch(1);

        // Deleting this frame is all ~Gallery does; the page and its widgets are never deleted on
        // their own.
        frame = new AppFrame(page);
    }
    ~Gallery() { delete frame; }
    // Copying is disabled because a copy would delete the same frame a second time.
    Gallery(const Gallery&) = delete;
    Gallery& operator=(const Gallery&) = delete;
    AppFrame* frame;
    QWidget* page;
    SearchField* search;
    KpiTile* kpi;
    AppCard* numbered = nullptr;
    Pill* badPill = nullptr;
    NoticeBox* notice;
    BusyButton* busy;
    EmptyState* empty;
    ErrorView* error;
};

// Grabs the whole widget and reads one logical point, scaled by the device pixel ratio as in the
// sheet test.
QColor pixelAt(QWidget* w, QPoint p) {
    const QImage image = w->grab().toImage();
    return image.pixelColor(p * image.devicePixelRatio());
}

// Colours match when red, green and blue each differ by at most 3; alpha is not compared.
bool near(const QColor& a, const QColor& b) {
    return qAbs(a.red() - b.red()) <= 3 && qAbs(a.green() - b.green()) <= 3 && qAbs(a.blue() - b.blue()) <= 3;
}

// Saving is checked with EXPECT_TRUE, so a failed write fails the test without stopping it.
void save(QWidget* window, const QString& name) { EXPECT_TRUE(test::saveGallery(window, name)); }

// The pictures show the application as it runs: its palette and style sheet installed.
class KitGallery : public KitTest {
protected:
    // Installs the application's palette and style sheet, so the images show what the running app
    // shows.
    void SetUp() override { AppStyle::install(); }
    void TearDown() override {
        KitTest::TearDown();
        AppStyle::uninstall();  // the other widget tests start from the standard look
    }
};

// For each width the frame is fitted to the page's height, checked, then redrawn in 2 themes × 2
// languages. That gives 4 images per width, named kit-<wide|narrow>-<theme>-<lang>, 8 in all.
TEST_F(KitGallery, EveryElementInEveryLookAndLanguageSwitchingLive) {
    Gallery g;
    g.frame->resize(1200, 400);
    g.frame->show();
    QApplication::processEvents();

    for (const int width : {1200, 600}) {
        // 900 is the threshold for naming a width wide, matching the search field's 40/48 height
        // check below.
        const QString layoutName = width >= 900 ? QStringLiteral("wide") : QStringLiteral("narrow");
        // As tall as the page needs at this width; again until it settles, since crossing 900 and
        // switching the language change what the elements need.
        auto fit = [&] {
            // At most 4 passes: each asks the layout for its total height at this width and
            // resizes to it, stopping once the frame already has that height.
            for (int pass = 0; pass < 4; ++pass) {
                const int wanted = g.page->layout()->totalHeightForWidth(width);
                if (g.frame->height() == wanted) break;
                g.frame->resize(width, wanted);
                QApplication::processEvents();
            }
        };
        // Each width starts again from a height of 400 before fitting.
        g.frame->resize(width, 400);
        QApplication::processEvents();
        fit();
        EXPECT_EQ(g.frame->width(), width);  // nothing forces the page wider than the layout shown
        EXPECT_EQ(g.search->height(), width >= 900 ? 40 : 48);
        // Checked once per width, before any theme or language change.
        EXPECT_TRUE(test::fullyTranslated(g.frame)) << layoutName.toStdString();

        for (const QString& theme : {QStringLiteral("emerald"), QStringLiteral("obsidian")}) {
            setTheme(theme);
            for (const QString& lang : {QStringLiteral("en"), QStringLiteral("ur")}) {
                setLang(lang);
                QApplication::processEvents();
                // The page is re-fitted after each switch because the new text or colours can
                // change the height it needs.
                fit();
                // The same widgets, retranslated and recoloured in place.
                const bool urdu = lang == QLatin1String("ur");
                EXPECT_EQ(g.error->headingLabel()->shownText(),
                          urdu ? QStringLiteral("Aap offline hain") : QStringLiteral("You are offline"));
                EXPECT_EQ(g.error->retryButton()->shownLabel(),
                          urdu ? QStringLiteral("Dobara koshish karein") : QStringLiteral("Try again"));
                EXPECT_EQ(g.kpi->valueText()->shownText(), QStringLiteral("Rs 48,250"));
                EXPECT_EQ(g.numbered->shownSerial(), 1);
                // Reads 4 px in from the pill's left edge at half its height.
                EXPECT_TRUE(near(pixelAt(g.badPill, QPoint(4, g.badPill->height() / 2)), toneBg(Tone::bad)))
                    << theme.toStdString() << " " << lang.toStdString();
                // A point near the frame's top-left corner must show the theme's background
                // colour, so the frame was recoloured along with its widgets.
                EXPECT_TRUE(near(pixelAt(g.frame, QPoint(2, 2)), AppColors::bg()));
                save(g.frame, QStringLiteral("kit-%1-%2-%3").arg(layoutName, theme, lang));
            }
        }
        // Back to English and emerald, so the next width and the tests after this one start from
        // the defaults.
        setLang(QStringLiteral("en"));
        setTheme(QStringLiteral("emerald"));
    }
}

// For each width and theme, a fresh 640-tall window shows a plain toast, an error toast with an
// action, a danger confirm and a sheet, saving one image of each: 16 images in all.
TEST_F(KitGallery, FeedbackOverlays) {
    for (const int width : {1200, 600}) {
        const QString layoutName = width >= 900 ? QStringLiteral("wide") : QStringLiteral("narrow");
        for (const QString& theme : {QStringLiteral("emerald"), QStringLiteral("obsidian")}) {
            setTheme(theme);
            // A new window per pass, so no overlay from the previous theme is left behind.
            test::KitWindow window(width, 640);
            auto* content = new QWidget;
            auto* box = new QVBoxLayout(content);
            box->addWidget(new PageHead(QStringLiteral("Purchases")));
            box->addWidget(new EmptyState(QStringLiteral("inbox"), QStringLiteral("No purchases yet")));
            window.add(content);

            showToast(window.page, QStringLiteral("Purchase deleted."));
            QApplication::processEvents();
            EXPECT_TRUE(test::fullyTranslated(window.window));
            save(window.window, QStringLiteral("toast-%1-%2").arg(layoutName, theme));
            showToast(window.page, QStringLiteral("No product has this barcode"),
                      {.error = true, .actionLabel = QStringLiteral("Add"), .onAction = [] {}});
            QApplication::processEvents();
            EXPECT_TRUE(test::fullyTranslated(window.window));
            save(window.window, QStringLiteral("toast-error-action-%1-%2").arg(layoutName, theme));
            // The action toast has no timeout, so it is hidden by hand before the confirm opens.
            window.frame->hideToast();

            AppSheet* confirm =
                openConfirmDialog(window.page, QStringLiteral("Delete purchase?"),
                                  QStringLiteral("This cannot be undone."), QStringLiteral("Delete"), {.danger = true});
            // settle() lets the confirm sheet appear before the window is checked and grabbed.
            settle();
            EXPECT_TRUE(test::fullyTranslated(window.window));
            save(window.window, QStringLiteral("confirm-%1-%2").arg(layoutName, theme));
            confirm->dismiss();

            AppSheet* sheet = openAppSheet(
                window.page,
                [](AppSheet*) {
                    auto* body = new QWidget;
                    auto* b = new QVBoxLayout(body);
                    b->setContentsMargins(20, 8, 20, 20);
                    b->addWidget(new SectionHeader(QStringLiteral("Choose a table")));
                    b->addWidget(new SearchField(QStringLiteral("Search products...")));
                    b->addWidget(new NoticeBox(QStringLiteral("Stock is low"), Tone::warn));
                    b->addWidget(
                        new FormActions({new BusyButton(QStringLiteral("Save"), [] {}),
                                         new KitButton(QStringLiteral("Cancel"), QString(), &outlinedButtonStyle)}));
                    return body;
                },
                {.maxWidth = 640});
            settle();
            // The 640 width is checked only on the wide frame; at 600 the sheet is a bottom sheet
            // as wide as the frame.
            if (width >= 900) {
                EXPECT_EQ(sheet->panel()->width(), 640);
            }
            EXPECT_TRUE(test::fullyTranslated(window.window));
            save(window.window, QStringLiteral("sheet-%1-%2").arg(layoutName, theme));
            sheet->dismiss();
            // Lets the dismissed sheet go before the next theme's window is built.
            settle();
        }
    }
}

}  // namespace
}  // namespace kasro
