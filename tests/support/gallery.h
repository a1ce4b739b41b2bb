// Pictures of screens for the eye: build/gallery/*.png. Every gallery test renders through here.
//
//     test::renderGallery(window, "alerts-panel", test::kGallerySizes, [&](const test::GalleryLook& look) {
//         EXPECT_TRUE(...);  // checks per look, after the switch and before the picture
//     });
// writes alerts-panel-wide-emerald-en.png .. alerts-panel-narrow-obsidian-ur.png.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QSize>
#include <QString>
#include <QWidget>
#include <functional>
#include <vector>

#include "core/lang.h"
#include "core/theme.h"
#include "support/coro.h"
#include "widgets/app_style.h"

namespace kasro::test {

struct GallerySize {
    QString name;  // "wide", "narrow"
    QSize size;
};

// The desktop window and a phone-wide one.
inline const std::vector<GallerySize> kGallerySizes = {{QStringLiteral("wide"), {1280, 800}},
                                                       {QStringLiteral("narrow"), {600, 900}}};

// Light and one dark theme, English and Roman Urdu.
inline const QStringList kGalleryThemes = {QStringLiteral("emerald"), QStringLiteral("obsidian")};
inline const QStringList kGalleryLangs = {QStringLiteral("en"), QStringLiteral("ur")};

struct GalleryLook {
    QString size;
    QString theme;
    QString lang;
};

// build/gallery, made on first use.
inline QString galleryDir() {
    const QString dir = QStringLiteral(KASRO_TEST_BUILD_DIR) + QStringLiteral("/gallery");
    QDir().mkpath(dir);
    return dir;
}

// Saves the widget as drawn now to build/gallery/<name>.png.
inline ::testing::AssertionResult saveGallery(QWidget* widget, const QString& name) {
    const QString path = galleryDir() + QLatin1Char('/') + name + QStringLiteral(".png");
    if (widget->grab().save(path)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "could not write " << path.toStdString();
}

// Renders the window at every size, theme and language to <prefix>-<size>-<theme>-<lang>.png; before
// each picture `each` (when given) may arrange and check the look. Back to English and the default
// theme afterwards.
inline void renderGallery(QWidget* window, const QString& prefix, const std::vector<GallerySize>& sizes,
                          const std::function<void(const GalleryLook&)>& each = {}) {
    // Drawn as the application draws: its palette and style sheet follow the theme. Without them
    // pages and fields keep Qt's light defaults while the kit's own inks follow a dark theme.
    const bool styled = AppStyle::installed();
    if (!styled) AppStyle::install();
    for (const GallerySize& s : sizes) {
        for (const QString& theme : kGalleryThemes) {
            for (const QString& lang : kGalleryLangs) {
                runTask(Lang::instance().set(lang));
                runTask(ThemeChoice::instance().set(theme));
                window->resize(s.size);
                pump(30);
                if (each) each(GalleryLook{s.name, theme, lang});
                QApplication::processEvents();
                const QImage image = window->grab().toImage();
                EXPECT_EQ(image.size(), s.size) << prefix.toStdString();
                const QString file = galleryDir() + QStringLiteral("/%1-%2-%3-%4.png").arg(prefix, s.name, theme, lang);
                EXPECT_TRUE(image.save(file)) << file.toStdString();
            }
        }
    }
    runTask(Lang::instance().set(QStringLiteral("en")));
    runTask(ThemeChoice::instance().set(QStringLiteral("emerald")));
    if (!styled) AppStyle::uninstall();
}

}  // namespace kasro::test
