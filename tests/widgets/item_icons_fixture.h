// Shared set-up of the item icon and photo tests: the picture stores pointed at the fake service
// and a temporary folder, a signed-in online shop, counted sync passes.
#pragma once

#include <QBuffer>
#include <QElapsedTimer>
#include <QImage>
#include <QTemporaryDir>
#include <functional>

#include "data/api_client.h"
#include "kit_fixture.h"
#include "support/fake_service.h"
#include "widgets/icon_store.h"
#include "widgets/item_icon.h"
#include "widgets/item_pictures.h"

namespace kasro::test {

// A query parameter of a recorded request, empty when absent.
inline std::string queryParam(const FakeRequest& r, const char* name) { return r.param(name).value_or(std::string()); }

inline QCoro::Task<> countPass(int* passes) {
    ++*passes;
    co_return;
}

inline QByteArray pngOf(const QImage& image) {
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return out;
}

inline QByteArray pngOf(int width, int height, QColor color = QColor(200, 60, 40)) {
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(color);
    return pngOf(image);
}

class PictureTest : public KitTest {
protected:
    void SetUp() override {
        m_saved = itemPictureSetup();
        ItemPictureSetup& s = itemPictureSetup();
        s.iconHosts = {host(0), host(1), host(2)};
        s.photoBase = service.baseUrl();
        s.supportDir = dir.path();
        s.batchPause = std::chrono::milliseconds(1);
        s.searchPause = std::chrono::milliseconds(1);
        s.shopId = [this] { return shopId; };
        s.onlineMode = [this] { return online; };
        s.syncPass = [this] { return countPass(&passes); };
        IconStore::_reset();
        PhotoStore::_reset();
        ApiClient::instance().setBaseUrl(service.baseUrl());
    }
    void TearDown() override {
        IconStore::_reset();
        PhotoStore::_reset();
        itemPictureSetup() = m_saved;
        ApiClient::instance().setBaseUrl(QString());
        KitTest::TearDown();
    }

    QString host(int n) const { return QStringLiteral("http://127.0.0.1:%1/h%2").arg(service.port()).arg(n); }

    // Runs a load, sending the gathered names at once instead of waiting for the gathering timer.
    std::optional<QString> loadIcon(const QString& name) {
        auto task = IconStore::load(name);
        if (IconStore::_sendTimer()->isActive()) IconStore::_send();
        return runTask(std::move(task));
    }

    QTemporaryDir dir;
    FakeService service;
    QString shopId = QStringLiteral("shop1");
    bool online = true;
    int passes = 0;

private:
    ItemPictureSetup m_saved;
};

}  // namespace kasro::test
