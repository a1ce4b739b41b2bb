// The host window with the real application library loaded into the test.
#include "host/host_window.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTest>
#include <QWidget>

#include "core/theme.h"
#include "host/engine_library.h"
#include "host/engine_project.h"
#include "support/temp_dir.h"

namespace kasro {
namespace {

// Counts every window that is shown, to prove that a failed start shows none.
class ShowCounter : public QObject {
public:
    int shown = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show && watched->isWidgetType() && static_cast<QWidget*>(watched)->isWindow())
            ++shown;
        return false;
    }
};

class HostWindowTest : public test::TempDirTest {
protected:
    void SetUp() override {
        QString error;
        ASSERT_TRUE(m_engine.Load(QStringLiteral(KASRO_APP_FILE), &error)) << error.toStdString();
        qApp->installEventFilter(&m_shows);
    }
    void TearDown() override { qApp->removeEventFilter(&m_shows); }

    // Absolute paths, so the test does not depend on where its own program lies.
    EngineProject project(const QString& assets) const {
        EngineProject p = EngineProject::ForDataFolder(tempPath(QStringLiteral("data")));
        p.assetsPath = assets;
        p.appLibraryPath = QStringLiteral(KASRO_APP_FILE);
        return p;
    }

    EngineLibrary m_engine;
    ShowCounter m_shows;
};

TEST_F(HostWindowTest, EngineFailureFailsOpenWithoutShowingAWindow) {
    HostWindow window(m_engine, project(tempPath(QStringLiteral("no-assets"))));
    EXPECT_FALSE(window.Open(QStringLiteral("Kasro"), {60, 40}, {1366, 820}));
    QTest::qWait(50);
    EXPECT_EQ(m_shows.shown, 0);
    ASSERT_NE(window.GetHandle(), nullptr);
    EXPECT_FALSE(window.GetHandle()->isVisible());
    EXPECT_TRUE(window.GetHandle()->findChildren<QWidget*>().isEmpty());
}

TEST_F(HostWindowTest, HiddenUntilTheFirstFrameThenShowsThePanelPage) {
    HostWindow window(m_engine, project(QStringLiteral(KASRO_ASSETS_DIR)));
    ASSERT_TRUE(window.Open(QStringLiteral("Kasro"), {60, 40}, {1366, 820}));
    QWidget* top = window.GetHandle();
    EXPECT_FALSE(top->isVisible());
    EXPECT_EQ(m_shows.shown, 0);

    QTRY_VERIFY(top->isVisible());
    auto* view = top->findChild<QWidget*>(QStringLiteral("kasro_app_view"));
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->geometry(), top->rect());
    EXPECT_TRUE(view->autoFillBackground());
    // The root view fills the window with the theme's surface colour.
    EXPECT_EQ(view->palette().color(QPalette::Window), AppColors::bg());

    // Closing the window stops the engine: the view goes with it.
    QPointer<QWidget> guard = view;
    top->close();
    EXPECT_TRUE(guard.isNull());
    EXPECT_EQ(window.GetHandle(), nullptr);
}

}  // namespace
}  // namespace kasro
