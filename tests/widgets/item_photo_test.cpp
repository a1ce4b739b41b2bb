/*
 * Tests `ItemPhotoField` and the save calls behind it. The field is built over a record and
 * reports each change through a callback, which here records it and hands it back with `setPhoto`.
 * `_pick` takes a path from the fake platform's file picker, checks its size and kind, shrinks it
 * and reports a data URL; errors are shown as toasts. `saveItemPhoto` and `uploadItemPhoto` turn a
 * pending change into a PUT, a DELETE or nothing, run sync passes and return an error text or
 * none.
 */
#include "widgets/item_photo.h"

#include <QFile>

#include "item_icons_fixture.h"
#include "support/fake_platform.h"
#include "widgets/kit_button.h"

namespace kasro {
namespace {

using test::FakeAnswer;
using test::FakeRequest;
using test::PictureTest;
using test::pngOf;
using test::runTask;

class ItemPhotoTest : public PictureTest {
protected:
    void SetUp() override {
        PictureTest::SetUp();
        fake = test::installFakePlatform();
    }
    void TearDown() override {
        PlatformRegistry::instance().clear();
        PictureTest::TearDown();
    }

    // The field as a form holds it: every change is stored and handed back.
    ItemPhotoField* makeField(test::KitWindow& window, const Json& record) {
        field = new ItemPhotoField(record, QStringLiteral("m"), std::nullopt, [this](ItemPhotoField::Pending p) {
            changes.push_back(p);
            field->setPhoto(p);
        });
        window.add(field);
        return field;
    }
    // The `QFile` closes when it leaves scope, so the bytes are on disk before the picker hands
    // the path on.
    QString writeFile(const QString& name, const QByteArray& bytes) {
        const QString path = dir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }
    QString toastText(test::KitWindow& window) {
        return window.frame->currentToast() ? window.frame->currentToast()->message() : QString();
    }

    test::FakePlatform fake{};
    ItemPhotoField* field = nullptr;
    std::vector<ItemPhotoField::Pending> changes;
};

TEST_F(ItemPhotoTest, OnlineAndOfflineLooks) {
    test::KitWindow window(700);
    // With no stored photo (`image_v` 0), online: upload is enabled and remove is hidden.
    makeField(window, {{"uid", "u1"}, {"name", "Tea"}, {"image_v", 0}});
    EXPECT_EQ(field->noteText()->text(),
              QStringLiteral("Your own photo shows in place of the icon. It is made small, a few KB."));
    EXPECT_TRUE(field->uploadButton()->isEnabled());
    EXPECT_FALSE(field->removeButton()->isVisible());

    // A version given as the string "3" still counts as a stored photo.
    field->setRecord({{"uid", "u1"}, {"name", "Tea"}, {"image_v", "3"}});
    EXPECT_TRUE(field->removeButton()->isVisible());

    online = false;
    // Offline, upload stays visible but disabled, and remove hides even though a photo is stored.
    field->setRecord({{"uid", "u1"}, {"name", "Tea"}, {"image_v", 3}});
    EXPECT_EQ(field->noteText()->text(), QStringLiteral("Pictures need an Online plan"));
    EXPECT_FALSE(field->uploadButton()->isEnabled());
    EXPECT_TRUE(field->uploadButton()->isVisible());
    EXPECT_FALSE(field->removeButton()->isVisible());
}

TEST_F(ItemPhotoTest, PickingChecksSizeAndKindThenHandsOverTheSmallPicture) {
    test::KitWindow window(700);
    makeField(window, {{"uid", "u1"}, {"name", "Tea"}});

    // 16 MiB is over `kMaxPickedPhotoBytes`, so the pick is refused with an error toast.
    fake.filePicker->next = writeFile(QStringLiteral("big.png"), QByteArray(16 * 1024 * 1024, 'x'));
    runTask(field->_pick());
    EXPECT_EQ(toastText(window), QStringLiteral("The image is too large. Please choose a smaller one."));
    EXPECT_TRUE(window.frame->currentToast()->isError());

    fake.filePicker->next = writeFile(QStringLiteral("notes.txt"), QByteArray("just some words"));
    runTask(field->_pick());
    EXPECT_EQ(toastText(window), QStringLiteral("Choose a PNG, JPG or WebP picture."));

    // A missing file gets the same wrong-kind message as a text file, and no change is reported.
    fake.filePicker->next = dir.filePath(QStringLiteral("gone.png"));
    runTask(field->_pick());
    EXPECT_EQ(toastText(window), QStringLiteral("Choose a PNG, JPG or WebP picture."));
    EXPECT_TRUE(changes.empty());

    // The picker has no next path this time, so the pick counts as cancelled and leaves the field
    // idle.
    runTask(field->_pick());  // cancelled
    EXPECT_TRUE(changes.empty());
    EXPECT_FALSE(field->isBusy());

    // Exactly 15 MiB is accepted: a real picture padded at its end.
    QByteArray png = pngOf(1200, 600);
    // Zero padding after the PNG's end brings the file to exactly the limit and still decodes. The
    // 1200x600 picture shrinks to 240x120.
    png.append(QByteArray(kMaxPickedPhotoBytes - png.size(), '\0'));
    fake.filePicker->next = writeFile(QStringLiteral("photo.png"), png);
    runTask(field->_pick());
    ASSERT_EQ(changes.size(), 1u);
    ASSERT_TRUE(isPhotoData(changes[0]));
    EXPECT_EQ(QImage::fromData(photoDataBytes(*changes[0])).size(), QSize(240, 120));
    EXPECT_EQ(field->preview()->look(), ItemIcon::Look::Photo);
    EXPECT_TRUE(field->removeButton()->isVisible());
    EXPECT_FALSE(field->isBusy());
}

TEST_F(ItemPhotoTest, RemovingAStoredPhotoSendsTheRemovalANewPictureIsOnlyDropped) {
    test::KitWindow window(700);
    makeField(window, {{"uid", "u1"}, {"name", "Tea"}, {"image_v", 2}});
    // The preview asked for the stored photo (the fake service has none).
    ASSERT_TRUE(test::waitUntil([&] { return service.requestCount() == 1u; }));
    test::pump(20);
    service.clearRequests();
    field->removeButton()->click();
    ASSERT_EQ(changes.size(), 1u);
    // Removing a stored photo reports an empty string, which asks for a deletion.
    EXPECT_EQ(changes[0], QString());
    EXPECT_FALSE(field->removeButton()->isVisible());
    EXPECT_TRUE(field->preview()->data().photoUrl.isEmpty());  // the stored photo leaves the preview at once

    service.enqueue(FakeAnswer::json({{"ok", true}}));
    // Saving the empty string sends DELETE on `kind/uid`, with no shop id in the path. Sync runs
    // twice: once before the request and once started after it.
    EXPECT_EQ(runTask(saveItemPhoto(QStringLiteral("m"), QStringLiteral("u1"), changes[0])), std::nullopt);
    ASSERT_EQ(service.requestCount(), 1u);
    EXPECT_EQ(service.lastRequest().method, "DELETE");
    EXPECT_EQ(service.lastRequest().path, "/api/item-image/m/u1");
    test::pump(5);
    EXPECT_EQ(passes, 2);  // one before the request, one started after it

    // A record without a photo: the new picture is just dropped and saving sends nothing.
    changes.clear();
    service.clearRequests();
    field->setRecord({{"uid", "u2"}, {"name", "Soap"}});
    field->setPhoto(*shrinkItemPhoto(pngOf(300, 300)));
    field->removeButton()->click();
    ASSERT_EQ(changes.size(), 1u);
    // Removing a picture that was never stored reports `nullopt`, which means nothing to save.
    EXPECT_EQ(changes[0], std::nullopt);
    EXPECT_EQ(runTask(saveItemPhoto(QStringLiteral("m"), QStringLiteral("u2"), changes[0])), std::nullopt);
    // An empty uid also sends nothing.
    EXPECT_EQ(runTask(saveItemPhoto(QStringLiteral("m"), QString(), QString())), std::nullopt);
    EXPECT_EQ(service.requestCount(), 0u);
}

TEST_F(ItemPhotoTest, SavingUploadsThePictureAndWordsEveryFailure) {
    const QString data = *shrinkItemPhoto(pngOf(80, 80));
    service.enqueue(FakeAnswer::json({{"image_v", 5}}));
    // The uid is percent-encoded (space to `%20`, slash to `%2F`). The data URL goes in the `data`
    // body field, and the returned `image_v` is the result.
    EXPECT_EQ(runTask(uploadItemPhoto(QStringLiteral("c"), QStringLiteral("a b/c"), data)), 5);
    const FakeRequest put = service.lastRequest();
    EXPECT_EQ(put.method, "PUT");
    EXPECT_EQ(put.target, "/api/item-image/c/a%20b%2Fc");
    EXPECT_EQ(put.json()["data"], toStd(data));
    EXPECT_EQ(passes, 2);

    // A 422 answer's message is passed back as the error text.
    service.enqueue(FakeAnswer::json({{"message", "Photo storage is full."}}, 422));
    EXPECT_EQ(runTask(saveItemPhoto(QStringLiteral("m"), QStringLiteral("u1"), data)),
              QStringLiteral("Photo storage is full."));

    // With nothing listening, both upload and removal return the same offline message.
    ApiClient::instance().setBaseUrl(QStringLiteral("http://127.0.0.1:1/api"));  // nothing listens there
    EXPECT_EQ(runTask(saveItemPhoto(QStringLiteral("m"), QStringLiteral("u1"), data)),
              QStringLiteral("Saved, but the picture needs the internet. Try Upload image again later."));
    EXPECT_EQ(runTask(saveItemPhoto(QStringLiteral("m"), QStringLiteral("u1"), QString())),
              QStringLiteral("Saved, but the picture needs the internet. Try Upload image again later."));

    // The sync pass now throws. The save below still reports success, so a failing sync does not
    // turn a completed upload into an error.
    itemPictureSetup().syncPass = []() -> QCoro::Task<> {
        throw std::runtime_error("sync broke");
        co_return;
    };
    ApiClient::instance().setBaseUrl(service.baseUrl());
    service.enqueue(FakeAnswer::json({{"image_v", 6}}));
    EXPECT_EQ(runTask(saveItemPhoto(QStringLiteral("m"), QStringLiteral("u1"), data)), std::nullopt);
}

}  // namespace
}  // namespace kasro
