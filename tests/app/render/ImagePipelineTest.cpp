#include "app/render/ImagePipeline.hpp"

#include "app/platform/linux/SpawnedSVGRasterizer.hpp"
#include "app/platform/linux/svgdecoder/DecoderConfinement.hpp"
#include "app/platform/linux/svgdecoder/DecoderMemory.hpp"
#include "app/render/AvifImage.hpp"
#include "tests/app/render/TestImages.hpp"
#include "tests/support/LoopbackServer.hpp"
#include "tests/support/fakes/FakeImageSource.hpp"
#include "tests/support/fakes/FakeSVGRasterizer.hpp"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImageWriter>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <QThread>
#include <QThreadPool>

#include <gtest/gtest.h>
#include <linux/keyctl.h>
#include <mqueue.h>
#include <sys/fanotify.h>
#include <sys/inotify.h>
#include <sys/msg.h>
#include <sys/reboot.h>
#include <sys/sem.h>
#include <sys/shm.h>
#include <sys/stat.h>
#include <zlib.h>

#include <array>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <tuple>

namespace tavolune {
namespace {

using namespace tavolune::testing;
using testsupport::FakeImageSource;
using namespace std::chrono_literals;

QByteArray encoded(const QImage& image, const char* format, std::optional<QImageIOHandler::Transformations> turn = {}) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, format);
  if (turn) writer.setTransformation(*turn);
  writer.setQuality(95);
  EXPECT_TRUE(writer.write(image)) << writer.errorString().toStdString();
  return bytes;
}

QByteArray readFile(const std::string& path) {
  QFile f(QString::fromStdString(path));
  EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path;
  return f.readAll();
}

Artwork artwork(std::optional<std::string> image, std::optional<std::string> thumbnail = std::nullopt,
                MediaKind kind = MediaKind::image, std::optional<std::string> animation = std::nullopt) {
  return Artwork::make({.chain = Chain::tezos,
                        .contract = "KT1Test",
                        .tokenId = "7",
                        .title = "Dunes",
                        .mediaKind = kind,
                        .imageURI = std::move(image),
                        .thumbnailURI = std::move(thumbnail),
                        .animationURI = std::move(animation)});
}

const char* svgRedOverBlue =
    R"(<svg xmlns="http://www.w3.org/2000/svg" width="100" height="50">)"
    R"(<rect x="0" y="0" width="100" height="25" fill="#ff0000"/>)"
    R"(<rect x="0" y="25" width="50" height="25" fill="#0000ff"/>)"
    R"(<rect x="50" y="25" width="50" height="25" fill="#00ff00"/></svg>)";

TEST(ImagePipeline, FallsThroughToTheNextCandidateAndCachesTheResult) {
  auto source = std::make_shared<FakeImageSource>();
  source->serve("https://media.test/thumb.png", encoded(fourCorners(400, 200), "png"), "image/png");
  ImagePipeline pipeline(source);
  const Artwork work = artwork("https://media.test/full.png", "https://media.test/thumb.png");

  const QImage first = pipeline.image(work, 100, false);
  ASSERT_FALSE(first.isNull());
  EXPECT_EQ(first.size(), QSize(100, 50)) << "downsampled to maxPixel";
  expectCorners(first, Rect{0, 0, 100, 50}, red, green, blue, yellow);
  EXPECT_EQ(source->uris(), (std::vector<std::string>{"https://media.test/full.png", "https://media.test/thumb.png"}));
  for (const auto& call : source->calls()) EXPECT_EQ(call.timeout, std::chrono::seconds(25));

  // The thumbnail it fell through to, from memory, for a thumbnail first.
  const QImage again = pipeline.image(work, 100, true);
  EXPECT_EQ(again.cacheKey(), first.cacheKey());
  EXPECT_EQ(source->calls().size(), 2u);
  EXPECT_EQ(pipeline.cached(work, 100, true).cacheKey(), first.cacheKey());
  EXPECT_TRUE(pipeline.cached(work, 200).isNull());

  // Another size is another entry.
  const QImage larger = pipeline.image(work, 300, true);
  EXPECT_EQ(larger.size(), QSize(300, 150));
  EXPECT_EQ(pipeline.memory().count(), 2u);
  EXPECT_EQ(pipeline.memory().totalCost(), std::int64_t(100 * 4 * 50 + 300 * 4 * 150));
  EXPECT_EQ(source->uris().back(), "https://media.test/thumb.png") << "thumbnail tried first when preferred";
  // At 1600, an ask (thumbnail first or not), then another, maybe for a box: the second's size and fetches.
  source->serve("https://media.test/full.png", solid(800, 200, Qt::green));
  source->serve("https://media.test/t.svg", "<svg xmlns='http://www.w3.org/2000/svg' width='5' height='10'/>", "svg");
  const Artwork tall = artwork("https://media.test/t.svg"), gone = artwork(work.imageURI, "https://media.test/gone");
  using Box = std::optional<svgdrawing::Box>;
  const std::tuple<const char*, Artwork, bool, bool, Box, QSize, int> rows[] = {
      {"a thumbnail first, then the work's own", work, true, false, {}, {800, 200}, 1},
      {"the work's own, then a thumbnail first", work, false, true, {}, {800, 200}, 0},
      {"a thumbnail first that fell through, then the work's own", gone, true, false, {}, {800, 200}, 0},
      {"a 1:2 drawing, then a box it must grow to cover", tall, false, false, Box({1600, 900, true}), {1600, 900}, 1},
      {"a drawing, then a box it covers", tall, false, false, Box({800, 900, true}), {800, 1600}, 0},
      {"a small raster, a big box", artwork(work.thumbnailURI), false, false, Box({1600, 900, true}), {400, 200}, 0},
  };
  for (const auto& [name, art, thumbnail, then, box, size, fetches] : rows) {
    ImagePipeline fresh(source);
    fresh.image(art, 1600, thumbnail);
    const int before = source->count();
    EXPECT_EQ(fresh.requests()->answer(art, 1600, then, {}, box).image.size(), size) << name;
    EXPECT_EQ(source->count() - before, fetches) << name;
  }
}

TEST(ImagePipeline, NothingToFetchGivesNothing) {
  auto source = std::make_shared<FakeImageSource>();
  source->serve("https://media.test/a.png", encoded(fourCorners(40, 40), "png"), "image/png");
  ImagePipeline pipeline(source);
  EXPECT_TRUE(pipeline.image(artwork(std::nullopt), 512, false).isNull());
  // Pixel sizes that cannot hold a picture are refused before any fetch.
  EXPECT_TRUE(pipeline.image(artwork("https://media.test/a.png"), 0, false).isNull());
  EXPECT_TRUE(pipeline.image(artwork("https://media.test/a.png"), -40, false).isNull());
  EXPECT_TRUE(source->calls().empty());
  // A stop request before the first candidate fetches nothing either.
  std::stop_source stop;
  stop.request_stop();
  EXPECT_TRUE(pipeline.image(artwork("https://media.test/a.png"), 64, false, stop.get_token()).isNull());
  EXPECT_TRUE(source->calls().empty());
}

TEST(ImagePipeline, FailuresAreNotCached) {
  auto source = std::make_shared<FakeImageSource>();
  ImagePipeline pipeline(source);
  const Artwork work = artwork("https://media.test/late.png");
  EXPECT_TRUE(pipeline.image(work, 64, false).isNull());
  source->serve("https://media.test/garbage.png", "not an image at all", "image/png");
  source->serve("https://media.test/late.png", encoded(solid(10, 10, Qt::red), "png"), "image/png");
  const QImage later = pipeline.image(work, 64, false);
  ASSERT_FALSE(later.isNull());
  EXPECT_EQ(later.size(), QSize(10, 10)) << "small images are not enlarged";
  EXPECT_EQ(source->calls().size(), 2u);

  Artwork other = artwork("https://media.test/garbage.png");
  other.id = "tezos:kt1test:8";
  EXPECT_TRUE(pipeline.image(other, 64, false).isNull());
  EXPECT_EQ(pipeline.memory().count(), 1u);
}

TEST(ImagePipeline, DecodesJpegSmallerAndUpright) {
  const QByteArray jpeg = encoded(fourCorners(800, 600), "jpeg");
  const QImage small = ImagePipeline::decode(jpeg, "image/jpeg", 200);
  ASSERT_EQ(small.size(), QSize(200, 150));
  expectCorners(small, Rect{0, 0, 200, 150}, red, green, blue, yellow);

  // A photo stored sideways with an orientation tag is shown as tagged.
  const QByteArray tagged = encoded(fourCorners(80, 40), "jpeg", QImageIOHandler::TransformationRotate90);
  const QImage turned = ImagePipeline::decode(tagged, "image/jpeg", 1000);
  ASSERT_EQ(turned.size(), QSize(40, 80));
  expectCorners(turned, Rect{0, 0, 40, 80}, blue, red, yellow, green);
  const QImage turnedSmall = ImagePipeline::decode(tagged, "image/jpeg", 20);
  EXPECT_EQ(turnedSmall.size(), QSize(10, 20));

  EXPECT_TRUE(ImagePipeline::decode(jpeg, "image/jpeg", 0).isNull());
  EXPECT_TRUE(ImagePipeline::decode(QByteArray(), "image/png", 10).isNull());
  EXPECT_TRUE(ImagePipeline::decode(jpeg.left(60), "image/jpeg", 100).isNull()) << "truncated header";
}

// Files an encoder made once: 64 x 32, red, green, blue and yellow quarters
// as fourCorners draws them; an alpha one blue on the left and clear on the
// right; animations a red frame, then a green one. The AVIF containers of
// some also say: turn a quarter anti-clockwise; exchange top and bottom; cut
// 34 x 18 at (21, 9), odd in 4:2:0; all three; cut outside the picture. One
// has its colours premultiplied by an alpha in studio range, opaque on the
// left and half on the right; two hold a red 32 x 16 layer under the whole
// picture, all layers shown in one and the first operating point in the other.
TEST(ImagePipeline, DecodesWebPAndAVIFByTheirSignatures) {
  const QColor clear(0, 0, 0);
  struct Row {
    const char* file;
    std::string mime;
    QColor tl, tr, bl, br;
    int rightAlpha;
    QSize size{64, 32};
  };
  const Row rows[] = {
      {"corners-lossy.webp", "image/webp", red, green, blue, yellow, 255},
      {"corners-lossless.webp", "application/octet-stream", red, green, blue, yellow, 255},
      {"half-clear.webp", "image/webp", blue, clear, blue, clear, 0},
      {"red-then-green.webp", "image/webp", red, red, red, red, 255},
      {"corners-8bit.avif", "image/avif", red, green, blue, yellow, 255},
      {"corners-10bit.avif", "text/plain", red, green, blue, yellow, 255},
      {"red-then-green.avif", "image/avif", red, red, red, red, 255},
      {"corners-pq-constant-luminance.avif", "image/avif", red, green, blue, yellow, 255},
      {"corners-turned.avif", "image/avif", green, yellow, red, blue, 255, {32, 64}},
      {"corners-mirrored.avif", "image/avif", blue, yellow, red, green, 255},
      {"corners-cropped.avif", "image/avif", red, green, blue, yellow, 255, {34, 18}},
      {"corners-cut-turned-mirrored.avif", "image/avif", yellow, green, blue, red, 255, {18, 34}},
      {"corners-clap-outside.avif", "image/avif", red, green, blue, yellow, 255},
      {"corners-studio-alpha-premultiplied.avif", "image/avif", red, green, blue, yellow, 128},
      {"layers.avif", "image/avif", red, green, blue, yellow, 255},
      {"layers-base-selected.avif", "image/avif", red, red, red, red, 255, {32, 16}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.file);
    const QByteArray data = readFile(testData(row.file));
    const QImage image = ImagePipeline::decode(data, row.mime, 100);
    ASSERT_EQ(image.size(), row.size);
    expectCorners(image, Rect{0, 0, double(row.size.width()), double(row.size.height())}, row.tl, row.tr, row.bl,
                  row.br);
    EXPECT_EQ(qAlpha(image.pixel(row.size.width() * 7 / 8, row.size.height() / 2)), row.rightAlpha);
    EXPECT_EQ(qAlpha(image.pixel(row.size.width() / 8, row.size.height() / 2)), 255);
    EXPECT_EQ(ImagePipeline::decode(data, row.mime, 32).size(), row.size.scaled(32, 32, Qt::KeepAspectRatio))
        << "downsampled";
    EXPECT_TRUE(ImagePipeline::decode(data.left(data.size() / 2), row.mime, 100).isNull()) << "truncated";
  }
  // 16384 x 4097 and 16383 x 4097 declared: more than one decode may allocate.
  for (const char* file : {"oversized.webp", "oversized.avif"}) {
    EXPECT_TRUE(ImagePipeline::decode(readFile(testData(file)), "image/png", 512).isNull()) << file;
  }
  const QByteArray avif = readFile(testData("corners-8bit.avif"));
  const std::string_view bytes(avif.constData(), std::size_t(avif.size()));
  EXPECT_TRUE(avif::decodeFirstFrame(bytes, {.maxSide = 64, .maxPixels = 64 * 32}));
  EXPECT_FALSE(avif::decodeFirstFrame(bytes, {.maxSide = 63, .maxPixels = 64 * 32})) << "a side too long";
  EXPECT_FALSE(avif::decodeFirstFrame(bytes, {.maxSide = 64, .maxPixels = 64 * 32 - 1})) << "too many pixels";
  // Turned a band of rows at a time, yet exactly as the whole picture: the
  // same colours, changing every row, as made and cut 35 x 67 at (3, 2),
  // turned and mirrored.
  const QImage made = ImagePipeline::decode(readFile(testData("gradient.avif")), "image/avif", 100);
  EXPECT_EQ(ImagePipeline::decode(readFile(testData("gradient-cut-turned-mirrored.avif")), "image/avif", 100),
            made.copy(3, 2, 35, 67).transformed(QTransform().rotate(-90)).mirrored(false, true));
}

TEST(ImagePipeline, RasterizesSvgAtTheRequestedSize) {
  const QImage big = ImagePipeline::decode(svgRedOverBlue, "image/svg+xml", 2048);
  ASSERT_EQ(big.size(), QSize(2048, 1024)) << "small documents are scaled up";
  expectCorners(big, Rect{0, 0, 2048, 1024}, QColor(255, 0, 0), QColor(255, 0, 0), QColor(0, 0, 255),
                QColor(0, 255, 0), 1);
  // Served as text, recognised by its head.
  const QImage sniffed = ImagePipeline::decode(svgRedOverBlue, "text/plain", 64);
  EXPECT_EQ(sniffed.size(), QSize(64, 32));
  // The tag in capitals is not an SVG document to us.
  QByteArray shouted(svgRedOverBlue);
  shouted.replace("<svg", "<SVG").replace("</svg>", "</SVG>");
  EXPECT_TRUE(ImagePipeline::decode(shouted, "text/plain", 64).isNull());
  // Only what may be SVG reaches the decoder.
  int asked = 0;
  const ImagePipeline::SVGDraw counting = [&](const QByteArray&, int) {
    ++asked;
    return QImage();
  };
  struct Sniff {
    const char* name;
    QByteArray data;
    std::string mime;
    bool svg;
  };
  const Sniff sniffs[] = {
      {"a BOM, white space and a doctype", "\xEF\xBB\xBF \n<!DOCTYPE svg><svg/>", "application/octet-stream", true},
      {"gzip", "\x1f\x8b\x08\x00", "application/octet-stream", true},
      {"UTF-16, little-endian", QByteArray("\xFF\xFE<\0s\0v\0g\0", 10), "text/plain; charset=utf-16le", true},
      {"UTF-16, big-endian", QByteArray("\xFE\xFF\0<\0s\0v\0g", 10), "application/octet-stream", true},
      {"an MP4 by its signature", QByteArray("\0\0\0\x18" "ftypisom", 12) + QByteArray(500, '\0'), "", false},
      {"a video by its MIME type", "<svg labelled as video", "video/mp4", false},
      {"plain text", "plain words", "text/plain", false},
  };
  for (const auto& row : sniffs) {
    asked = 0;
    ImagePipeline::decode(row.data, row.mime, 64, counting);
    EXPECT_EQ(asked, row.svg ? 1 : 0) << row.name;
  }

  EXPECT_TRUE(ImagePipeline::rasterizeSVG(R"(<svg xmlns="http://www.w3.org/2000/svg" width="0" height="50"/>)", 256)
                  .isNull());
  EXPECT_TRUE(ImagePipeline::rasterizeSVG("<svg unclosed", 256).isNull());
  EXPECT_TRUE(ImagePipeline::rasterizeSVG(svgRedOverBlue, 0).isNull());
  // Without width and height the view box gives the shape.
  const QImage boxed = ImagePipeline::rasterizeSVG(
      R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 30 60"><rect width="30" height="60" fill="#00f"/></svg>)",
      120);
  EXPECT_EQ(boxed.size(), QSize(60, 120));
  // A document claiming an absurd size is still drawn at the requested one.
  const QImage huge = ImagePipeline::rasterizeSVG(
      R"(<svg xmlns="http://www.w3.org/2000/svg" width="100000000" height="50000000"/>)", 100);
  EXPECT_EQ(huge.size(), QSize(100, 50));
}

QByteArray gzipped(const QByteArray& plain) {
  z_stream z{};
  EXPECT_EQ(deflateInit2(&z, 9, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY), Z_OK);
  QByteArray out(int(deflateBound(&z, uLong(plain.size()))) + 32, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(plain.constData()));
  z.avail_in = uInt(plain.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = uInt(out.size());
  EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
  out.resize(int(z.total_out));
  deflateEnd(&z);
  return out;
}

TEST(ImagePipeline, SvgOfAnyLabelIsDrawnWithoutReadingLocalFiles) {
  QTemporaryDir dir;
  const QColor secret(0x13, 0x9b, 0x35);  // drawn by no document below
  const QString picture = dir.filePath("secret.png");
  ASSERT_TRUE(solid(20, 20, secret).save(picture));
  const QString fifo = dir.filePath("fifo");
  ASSERT_EQ(::mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
  // A prologue longer than the sniffed head hides the tag.
  auto document = [](const QString& href) {
    return "<?xml version=\"1.0\"?>\n<!-- " + QByteArray(400, 'x') +
           " -->\n<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" "
           "width=\"20\" height=\"20\"><rect width=\"20\" height=\"20\" fill=\"#0000ff\"/>"
           "<image width=\"20\" height=\"20\" xlink:href=\"" +
           href.toUtf8() + "\"/></svg>";
  };
  struct Row {
    const char* name;
    QByteArray data;
    std::string mime;
  };
  const Row rows[] = {
      {"an absolute path, labelled PNG", document(picture), "image/png"},
      {"a file URL, labelled PNG", document(QUrl::fromLocalFile(picture).toString()), "image/png"},
      {"a FIFO, which would never answer", document(fifo), "application/octet-stream"},
      {"gzip-compressed, labelled PNG", gzipped(document(picture)), "image/png"},
      {"gzip-compressed, labelled SVG", gzipped(document(picture)), "image/svg+xml"},
  };
  for (const auto& row : rows) {
    const QImage image = ImagePipeline::decode(row.data, row.mime, 40);
    ASSERT_EQ(image.size(), QSize(40, 40)) << row.name;
    EXPECT_TRUE(colorNear(image, 20, 20, QColor(0, 0, 255), 0)) << row.name;
    int leaked = 0;
    for (int y = 0; y < image.height(); ++y) {
      for (int x = 0; x < image.width(); ++x) leaked += colorNear(image, x, y, secret, 8) ? 1 : 0;
    }
    EXPECT_EQ(leaked, 0) << row.name;
  }
}

QStringList temporaryVideos() { return QDir(QDir::tempPath()).entryList({"*.mp4"}, QDir::Files); }

// A temporary directory of this test's own, so that tests running in
// parallel don't see each other's files.
class OwnTemporaryDirectory {
 public:
  OwnTemporaryDirectory() : saved_(qgetenv("TMPDIR")) {
    EXPECT_TRUE(dir_.isValid());
    qputenv("TMPDIR", dir_.path().toLocal8Bit());
  }
  ~OwnTemporaryDirectory() {
    if (saved_.isNull())
      qunsetenv("TMPDIR");
    else
      qputenv("TMPDIR", saved_);
  }

 private:
  QByteArray saved_;
  QTemporaryDir dir_;
};

TEST(ImagePipeline, TakesTheVideoFrameAtHalfASecondAndCleansUp) {
  const QByteArray clip = readFile(testData("clip.mp4"));  // 0.5 s red, 0.5 s green, 0.5 s blue, 64 x 48
  ASSERT_FALSE(clip.isEmpty());
  auto source = std::make_shared<FakeImageSource>();
  source->serve("ipfs://QmClip", clip, "video/mp4");
  ImagePipeline pipeline(source);
  OwnTemporaryDirectory tmp;
  const QStringList before = temporaryVideos();
  ASSERT_TRUE(before.isEmpty());

  const Artwork work = artwork(std::nullopt, std::nullopt, MediaKind::video, "ipfs://QmClip");
  const QImage poster = pipeline.image(work, 32, false);
  ASSERT_FALSE(poster.isNull());
  EXPECT_LE(std::max(poster.width(), poster.height()), 32);
  EXPECT_EQ(poster.size(), QSize(32, 24));
  const QColor middle = poster.pixelColor(16, 12);
  EXPECT_GT(middle.green(), 150) << middle.name().toStdString();
  EXPECT_LT(middle.red(), 90) << middle.name().toStdString();
  EXPECT_LT(middle.blue(), 90) << middle.name().toStdString();
  EXPECT_EQ(temporaryVideos(), before) << "no temporary file left behind";
  EXPECT_FALSE(pipeline.cached(work, 32).isNull());

  // The same on a worker thread, where the UI would start it.
  QFuture<QImage> future = pipeline.imageAsync(work, 64, false);
  for (int i = 0; i < 20000 && !future.isFinished(); ++i) QThread::msleep(1);
  ASSERT_TRUE(future.isFinished());
  const QImage pooled = future.result();
  ASSERT_EQ(pooled.size(), QSize(64, 48)) << "never enlarged";
  EXPECT_GT(pooled.pixelColor(32, 24).green(), 150);
  EXPECT_EQ(temporaryVideos(), before);
}

TEST(ImagePipeline, AVideoThatCannotBeOpenedMovesOnToTheNextCandidate) {
  // A playlist saved as a video: the player would fetch the segment it names.
  testsupport::LoopbackServer segments;
  const std::string playlist = "#EXTM3U\n#EXT-X-TARGETDURATION:4\n#EXTINF:4,\n" + segments.url("/s0.ts") +
                               "\n#EXT-X-ENDLIST\n";
  auto source = std::make_shared<FakeImageSource>();
  source->serve("https://media.test/broken.mp4", QByteArray::fromStdString(playlist), "video/mp4");
  source->serve("https://media.test/still.png", encoded(solid(30, 20, Qt::blue), "png"), "image/png");
  ImagePipeline pipeline(source);
  OwnTemporaryDirectory tmp;
  const QStringList before = temporaryVideos();
  ASSERT_TRUE(before.isEmpty());
  const QImage image = pipeline.image(artwork("https://media.test/broken.mp4", "https://media.test/still.png"), 64, false);
  ASSERT_FALSE(image.isNull());
  EXPECT_TRUE(colorNear(image, 5, 5, QColor(Qt::blue), 0));
  EXPECT_EQ(temporaryVideos(), before);
  EXPECT_EQ(segments.connectionsAccepted(), 0u);
}

// A document that never finishes drawing: asked twice, it is drawn once;
// it ends when no request wants it any more; over its limit it fails and
// is not drawn again at that size in no more time, for the session. No more
// than two are drawn at once, and rasters go on beside the queue.
TEST(ImagePipeline, AnEndlessSVGIsJoinedEndedWhenUnwantedAndRememberedOverItsLimit) {
  using Rasterizer = testsupport::FakeSVGRasterizer;
  QByteArray endless(svgRedOverBlue);
  endless.replace("</svg>", QByteArray(Rasterizer::endless) + "</svg>");
  auto source = std::make_shared<FakeImageSource>();
  auto svg = std::make_shared<Rasterizer>();
  for (const char* uri : {"https://media.test/a.svg", "https://media.test/b.svg"}) source->serve(uri, endless, "text/xml");
  source->serve("https://media.test/ok.svg", svgRedOverBlue, "image/svg+xml");
  ImagePipeline pipeline(source, svg);
  const Artwork a = artwork("https://media.test/a.svg");
  Artwork b = artwork("https://media.test/b.svg");
  b.id += "-other";

  std::stop_source first, second;
  auto one = std::async(std::launch::async, [&] { return pipeline.image(a, 64, false, first.get_token()); });
  ASSERT_TRUE(svg->waitForStuck(1));
  auto two = std::async(std::launch::async, [&] { return pipeline.image(a, 64, false, second.get_token()); });
  ASSERT_TRUE(QTest::qWaitFor([&] { return pipeline.requests()->waiting() == 2; }, 5000));
  second.request_stop();
  ASSERT_EQ(two.wait_for(5s), std::future_status::ready);
  EXPECT_TRUE(two.get().isNull());
  EXPECT_EQ(svg->stuck(), 1) << "the first request still wants it";
  first.request_stop();
  EXPECT_TRUE(one.get().isNull());
  EXPECT_TRUE(svg->waitForStuck(0)) << "nobody wants it: ended";
  EXPECT_EQ(svg->begun(), 1) << "joined, not drawn twice";
  EXPECT_EQ(source->count("https://media.test/a.svg"), 1);

  // Each drawing that begins runs out of its time; says whether one began.
  const auto drawnAgain = [&](const Artwork& work, int pixels, bool thumbnail) {
    const int begun = svg->begun();
    auto asked = std::async(std::launch::async, [&] { return pipeline.image(work, pixels, thumbnail); });
    while (asked.wait_for(1ms) != std::future_status::ready) svg->runOutOfTime();
    EXPECT_TRUE(asked.get().isNull());
    return svg->begun() - begun;
  };
  EXPECT_EQ(drawnAgain(a, 64, false), 1);
  EXPECT_EQ(pipeline.image(artwork("https://media.test/ok.svg"), 64, true).size(), QSize(64, 32));
  EXPECT_EQ(svg->limits(), (std::vector<std::chrono::milliseconds>{5s, 5s, 2s})) << "less for thumbnails";
  pipeline.expireFailures();
  const std::tuple<const char*, int, bool, int> asks[] = {
      {"the same document at that size and time, under another work too", 64, false, 0},
      {"at that size with less time", 64, true, 0},
      {"at a smaller size", 32, false, 1},
      {"a thumbnail", 48, true, 1},
      {"that size with more time", 48, false, 1},
  };
  for (const auto& [name, pixels, thumbnail, drawn] : asks) EXPECT_EQ(drawnAgain(b, pixels, thumbnail), drawn) << name;
  // Two drawings at a time; the pool's threads waiting for one lend their
  // places, so a raster on a pool of two goes on beside the queue.
  QThreadPool& pool = *QThreadPool::globalInstance();
  const int threads = pool.maxThreadCount();
  pool.setMaxThreadCount(2);
  std::vector<QFuture<QImage>> queued;
  for (int i = 0; i < 5; ++i) {
    const std::string uri = "https://media.test/queued" + std::to_string(i) + ".svg";
    source->serve(uri, QByteArray(endless).replace("<svg ", "<svg id='" + QByteArray::number(i) + "' "), "text/xml");
    Artwork work = artwork(uri);
    work.id = uri;
    queued.push_back(pipeline.imageAsync(work, 64, false));
  }
  ASSERT_TRUE(svg->waitForStuck(2));
  source->serve("https://media.test/p.png", solid(8, 8, Qt::green));
  Artwork png = artwork("https://media.test/p.png");
  png.id = "png";
  QFuture<QImage> raster = pipeline.imageAsync(png, 64, false);
  ASSERT_TRUE(QTest::qWaitFor([&] { return raster.isFinished(); }, 5000)) << "not starved by the queue";
  EXPECT_FALSE(raster.result().isNull());
  EXPECT_EQ(svg->stuck(), 2);
  EXPECT_EQ(pipeline.requests()->drawingSVG(), 2);
  for (const auto& [begun, stuck] : {std::pair{10, 2}, std::pair{11, 1}}) {
    svg->runOutOfTime();
    ASSERT_TRUE(QTest::qWaitFor([&] { return svg->begun() == begun && svg->stuck() == stuck; }, 5000)) << begun;
  }
  svg->runOutOfTime();
  for (auto& future : queued) EXPECT_TRUE(future.result().isNull());
  EXPECT_EQ(svg->begun(), 11);
  pool.setMaxThreadCount(threads);
  // One document asked as a still and as a tile holds one drawing: another document is drawn beside it.
  source->serve("https://media.test/twice.svg", QByteArray(endless).replace("<svg ", "<svg id='twice' "), "text/xml");
  Artwork twice = artwork("https://media.test/twice.svg");
  twice.id = "twice";
  std::stop_source both;
  auto still = std::async(std::launch::async, [&] {
    return pipeline.requests()->answer(twice, 64, false, both.get_token(), svgdrawing::Box{64, 32, true});
  });
  auto tile = std::async(std::launch::async, [&] { return pipeline.image(twice, 48, true, both.get_token()); });
  EXPECT_TRUE(QTest::qWaitFor([&] { return pipeline.requests()->waiting() == 2 && svg->stuck() == 1; }, 5000));
  QFuture<QImage> beside = pipeline.imageAsync(artwork("https://media.test/ok.svg"), 40, false);
  EXPECT_TRUE(QTest::qWaitFor([&] { return beside.isFinished(); }, 5000)) << "drawn beside it";
  EXPECT_EQ(svg->stuck(), 1);
  both.request_stop();
  still.wait();
  tile.wait();
  // Too heavy for its box: drawn smaller, down to what a 1080p display
  // shows, and enlarged; only one too heavy even there is refused, and remembered so.
  source->serve("https://media.test/heavy.svg", QByteArray(svgRedOverBlue).replace("</svg>", "<!-- heavy --></svg>"),
                "text/xml");
  const std::tuple<const char*, long long, svgdrawing::Box, QSize, int> ladders[] = {
      {"fitted, drawn a quarter as large", 2560 * 1440, {5120, 2880, false}, {5120, 2560}, 2},
      {"the same under another work: the size too heavy skipped", 2560 * 1440, {5120, 2880, false}, {5120, 2560}, 1},
      {"filled, drawn as for 1080p", 1920 * 1080, {5120, 2880, true}, {5120, 2880}, 3},
      {"too heavy even as for 1080p", 1000, {3840, 2160, true}, {0, 0}, 2},
      {"the same as for 1080p, under another work", 1000, {5120, 2880, true}, {0, 0}, 0},
  };
  for (const auto& [name, most, box, size, tried] : ladders) {
    Artwork heavy = artwork("https://media.test/heavy.svg");
    heavy.id = name;
    svg->heavyPixels = most;
    const int begun = svg->begun();
    const auto answer = pipeline.requests()->answer(heavy, 5120, false, {}, box);
    EXPECT_EQ(answer.image.size(), size) << name;
    EXPECT_EQ(answer.failure, size.isEmpty() ? ImageRequests::Failure::undecodable : ImageRequests::Failure::none)
        << name;
    EXPECT_EQ(svg->begun() - begun, tried) << name;
    if (box.cover && !size.isEmpty())
      expectCorners(answer.image, Rect{0, 0, 5120, 2880}, Qt::red, Qt::red, Qt::blue, Qt::green, 8);
  }
}

// The decoder program draws what this process draws; a document that
// would take hours ends at its limit, and a stop ends it at once. It makes
// no memory its data limit would not count, and is the first process the
// OOM killer ends.
TEST(ImagePipeline, DrawsSVGInTheDecoderProcessUnderItsLimits) {
  using Outcome = SVGRasterizer::Outcome;
  // A copy of the decoder, run by an ordinary user below, kept as it is by the refusals.
  QTemporaryDir users;
  const std::string file = users.filePath(SpawnedSVGRasterizer::decoderName).toStdString();
  QFile::setPermissions(users.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ExeOther);
  ASSERT_TRUE(QFile::copy(TAVOLUNE_SVG_DECODER, QString::fromStdString(file)));
  // The program's own, left as they are; only where the kernel has Landlock are its /proc files kept from reach.
  static sched_param zero;
  static cpu_set_t cpus;
  static int ends[2];
  static char host[256];
  sched_getaffinity(getpid(), sizeof cpus, &cpus);
  const bool landlock = decoderconfinement::landlockVersion() > 0;
  const auto parent = [](const char* name) { return "/proc/" + std::to_string(getppid()) + "/" + name; };
  // A neighbour's: a message waiting, a semaphore, a segment, a POSIX queue.
  static const int queue = msgget(IPC_PRIVATE, IPC_CREAT | 0600), semaphores = semget(IPC_PRIVATE, 1, IPC_CREAT | 0600),
                   segment = shmget(IPC_PRIVATE, 4096, IPC_CREAT | 0600);
  static const std::string posixQueue = "/tavolune-" + std::to_string(getpid());
  static struct {
    long type = 1;
    char text[8] = "secret";
  } message;
  ASSERT_EQ(msgsnd(queue, &message, sizeof message.text, 0), 0);
  ASSERT_GE(mq_close(mq_open(posixQueue.c_str(), O_CREAT | O_RDWR, 0600, nullptr)), 0);
  const std::tuple<const char*, bool, std::function<bool()>> refused[] = {
      {"a shared anonymous map", false,
       [] { return mmap(nullptr, 512 << 20, PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0) != MAP_FAILED; }},
      {"a System V segment", false, [] { return shmget(IPC_PRIVATE, 512 << 20, IPC_CREAT | 0600) >= 0; }},
      {"a memfd", false, [] { return memfd_create("m", 0) >= 0; }},
      {"a tmpfs file grown", false,
       [] { return ftruncate(open("/dev/shm", O_TMPFILE | O_RDWR, 0600), 512 << 20) == 0; }},
      {"a tmpfs file's blocks", false,
       [] { return fallocate(open("/dev/shm", O_TMPFILE | O_RDWR, 0600), FALLOC_FL_KEEP_SIZE, 0, 512 << 20) == 0; }},
      {"/dev/zero mapped shared", true,
       [] { return mmap(nullptr, 512 << 20, PROT_WRITE, MAP_SHARED, open("/dev/zero", O_RDWR), 0) != MAP_FAILED; }},
      {"a process", true, [] { return fork() >= 0; }},
      {"a program run", true, [] { return execl("/bin/false", "false", nullptr) == 0; }},
      {"a file deleted", true, [&] { return unlink(file.c_str()) == 0; }},
      {"a file truncated", true, [&] { return truncate(file.c_str(), 0) == 0; }},
      {"a file renamed", true, [&] { return rename(file.c_str(), (file + "~").c_str()) == 0; }},
      {"a file opened for writing", true, [&] { return open(file.c_str(), O_WRONLY) >= 0; }},
      {"a signal to the program", true, [] { return kill(getppid(), 0) == 0; }},
      {"the program's limits", true, [] { return prlimit(getppid(), RLIMIT_NOFILE, nullptr, nullptr) == 0; }},
      {"the program's nice value", true,
       [] { return setpriority(PRIO_PROCESS, getppid(), getpriority(PRIO_PROCESS, getppid())) == 0; }},
      {"its process group's nice value", true, [] { return setpriority(PRIO_PGRP, 0, getpriority(PRIO_PGRP, 0)) == 0; }},
      {"the program's scheduling", true, [] { return sched_setscheduler(getppid(), SCHED_OTHER, &zero) == 0; }},
      {"the program's processors", true, [] { return sched_setaffinity(getppid(), sizeof cpus, &cpus) == 0; }},
      {"the program's memory", true, [&] { return landlock && open(parent("mem").c_str(), O_RDONLY) >= 0; }},
      {"the program's environment", true, [&] { return landlock && open(parent("environ").c_str(), O_RDONLY) >= 0; }},
      {"a file outside drawing's folders", true, [&] { return landlock && open(file.c_str(), O_RDONLY) >= 0; }},
      {"a stack growing down", false, [] {
         return mmap(nullptr, 512 << 20, PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_GROWSDOWN, -1, 0) != MAP_FAILED;
       }},
      {"a pipe's buffer grown", false, [] { return pipe(ends) == 0 && fcntl(ends[0], F_SETPIPE_SZ, 1 << 20) > 0; }},
      {"pipes by the hundred", false, [] {
         int made = 0;
         while (made < 100 && pipe(ends) == 0) ++made;
         return made == 100;
       }},
      {"a message queue", false, [] { return mq_open("/tavolune-test", O_CREAT | O_RDWR, 0600, nullptr) >= 0; }},
      {"a semaphore set", false, [] { return semget(IPC_PRIVATE, 1, IPC_CREAT | 0600) >= 0; }},
      {"a capability", true, [] { return chroot("/") == 0 || fanotify_init(FAN_CLASS_NOTIF, O_RDONLY) >= 0; }},
      {"the host's name", true, [] { return gethostname(host, sizeof host) == 0 && sethostname(host, strlen(host)) == 0; }},
      {"the computer restarted", true, [] { return reboot(0x7a7a) != 0 && errno == EINVAL; }},
      {"a keyring read", true,
       [] { return syscall(SYS_keyctl, KEYCTL_READ, KEY_SPEC_SESSION_KEYRING, nullptr, 0) >= 0; }},
      {"a key added", true, [] { return syscall(SYS_add_key, "user", "k", "x", 1, KEY_SPEC_PROCESS_KEYRING) >= 0; }},
      {"a neighbour's message", true, [] { return msgrcv(queue, &message, sizeof message.text, 0, IPC_NOWAIT) >= 0; }},
      {"a neighbour's semaphore", true,
       [] { return semop(semaphores, std::array{sembuf{0, 1, IPC_NOWAIT}}.data(), 1) == 0; }},
      {"a neighbour's segment removed", true, [] { return shmctl(segment, IPC_RMID, nullptr) == 0; }},
      {"a neighbour's POSIX queue removed", true, [] { return mq_unlink(posixQueue.c_str()) == 0; }},
      {"a user namespace", true, [] { return unshare(CLONE_NEWUSER) == 0; }},
      {"threads by the hundred", true, [] {
         const auto waits = [](void*) -> void* { return pause(), nullptr; };
         int made = 0;
         for (pthread_t t; made < 100 && pthread_create(&t, nullptr, waits, nullptr) == 0;) ++made;
         return made > 0;
       }},
      {"its death signal cleared", true, [] { return prctl(PR_SET_PDEATHSIG, 0) == 0; }},
      {"a folder watched", true, [] { return inotify_init1(0) >= 0; }},
      {"a descriptor's owner or signal", true, [] {
         const int own = open("/usr/lib", O_RDONLY);
         return fcntl(own, F_SETOWN, getppid()) == 0 || fcntl(own, F_SETSIG, SIGKILL) == 0;
       }},
  };
  for (const auto& [name, read, made] : refused) {
    EXPECT_EXIT(_exit(decoderconfinement::giveUpCapabilities() && decodermemory::keepToOwnMemory() &&
                              (!read || decoderconfinement::keepToReading(-1)) && !made()
                          ? 0
                          : 1),
                ::testing::ExitedWithCode(0), "")
        << name;
  }
  EXPECT_EQ(readFile(file), readFile(TAVOLUNE_SVG_DECODER));
  EXPECT_TRUE(msgctl(queue, IPC_RMID, nullptr) == 0 && semctl(semaphores, 0, IPC_RMID) == 0 &&
              shmctl(segment, IPC_RMID, nullptr) == 0 && mq_unlink(posixQueue.c_str()) == 0);
  SpawnedSVGRasterizer decoder(TAVOLUNE_SVG_DECODER);
  const auto drawn = decoder.rasterize(svgRedOverBlue, 200, 5s, {});
  ASSERT_EQ(drawn.outcome, Outcome::drawn);
  EXPECT_EQ(drawn.image, ImagePipeline::rasterizeSVG(svgRedOverBlue, 200));
  EXPECT_EQ(decoder.rasterize("<svg unclosed", 64, 5s, {}).outcome, Outcome::undecodable);
  EXPECT_EQ(decoder.rasterize(svgRedOverBlue, 0, 5s, {}).outcome, Outcome::undecodable);
  // One whose parent is not the program that started it (that program ended) ends at once.
  QProcess orphan;
  orphan.start(TAVOLUNE_SVG_DECODER, {QString::number(getppid())});
  const std::uint32_t head[3] = {64, 64, 0};
  orphan.write(QByteArray(reinterpret_cast<const char*>(head), sizeof head) + svgRedOverBlue);
  orphan.closeWriteChannel();
  ASSERT_TRUE(orphan.waitForFinished(60000));
  EXPECT_EQ(orphan.exitCode(), svgdrawing::unconfinedExitStatus);
  EXPECT_TRUE(orphan.readAllStandardOutput().isEmpty());
  // Drawn under its filters, with the threads text takes: text in scripts
  // with fonts here and without (boxes), embedded images, filters.
  const auto svg = [](const QByteArray& body) {
    return R"(<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" width="200" )"
           R"(height="50"><filter id="b"><feGaussianBlur stdDeviation="2"/></filter>)" + body + "</svg>";
  };
  const auto text = [&](const char* family, const QByteArray& words) {
    return svg(R"(<text y="40" font-size="40" fill="#00f" font-family=")" + QByteArray(family) + "\">" + words +
               "</text>");
  };
  const auto image = [&](const char* mime, const QByteArray& bytes) {
    return svg(R"(<image width="200" height="50" preserveAspectRatio="none" xlink:href="data:)" + QByteArray(mime) +
               ";base64," + bytes.toBase64() + "\"/>");
  };
  const QColor blue(0, 0, 255), teal(0x12, 0x34, 0xab);
  // One pixel of 0x1234ab, the GIF's only colour.
  const QByteArray gif = QByteArray::fromHex("474946383961010001008000001234ab0000002c00000000010001000002024401003b");
  const std::tuple<const char*, QByteArray, QColor> drawings[] = {
      {"serif", text("serif", "Dunes"), blue},
      {"sans-serif", text("sans-serif", "Dunes"), blue},
      {"monospace", text("monospace", "Dunes"), blue},
      {"Arabic", text("sans-serif", "مرحبا بالعالم"), blue},
      {"Hebrew, Cyrillic and Greek", text("serif", "שלום Мир Ελλάς"), blue},
      {"Devanagari and CJK, with no font", text("sans-serif", "नमस्ते 日本語"), blue},
      {"PNG", image("image/png", encoded(solid(8, 8, teal), "png")), teal},
      {"JPEG", image("image/jpeg", encoded(solid(8, 8, teal), "jpeg")), teal},
      {"GIF", image("image/gif", gif), teal},
      {"a blur", svg(R"x(<rect width="200" height="50" fill="#1234ab" filter="url(#b)"/>)x"), teal},
      {"lighting", svg(R"(<filter id="l" color-interpolation-filters="sRGB"><feDiffuseLighting )"
                       R"x(lighting-color="#1234ab"><feDistantLight elevation="90"/></feDiffuseLighting></filter>)x"
                       R"x(<rect width="200" height="50" filter="url(#l)"/>)x"),
       teal},
  };
  for (const auto& [name, document, color] : drawings) {
    const QImage drawing = decoder.rasterize(document, {200, 50, false}, 5s, {}).image;
    int near = 0;
    for (int y = 0; y < drawing.height(); ++y) {
      for (int x = 0; x < drawing.width(); ++x) near += colorNear(drawing, x, y, color, 6) ? 1 : 0;
    }
    EXPECT_GT(near, 200) << name;
  }
  const QByteArray hours = R"(<svg xmlns="http://www.w3.org/2000/svg" width="520" height="520">)"
                           R"(<filter id="f"><feTurbulence baseFrequency="0.05" numOctaves="1000000"/></filter>)"
                           R"x(<rect width="520" height="520" filter="url(#f)"/></svg>)x";
  EXPECT_EQ(decoder.rasterize(hours, 520, 300ms, {}).outcome, Outcome::overLimit);
  std::stop_source stop;
  auto stopped = std::async(std::launch::async, [&] { return decoder.rasterize(hours, 520, 60s, stop.get_token()); });
  stop.request_stop();
  EXPECT_EQ(stopped.get().outcome, Outcome::stopped);
  EXPECT_EQ(decoder.rasterize(svgRedOverBlue, 64, 5s, stop.get_token()).outcome, Outcome::stopped);
  // Running out of memory is over the limit, not undecodable: 16 MiB a layer.
  QByteArray floods = R"(<svg xmlns="http://www.w3.org/2000/svg" width="2048" height="2048"><filter id="f">)";
  QByteArray merge = "<feMerge>";
  for (int i = 0; i < 200; ++i) {
    floods += "<feFlood flood-color='red' result='r" + QByteArray::number(i) + "'/>";
    merge += "<feMergeNode in='r" + QByteArray::number(i) + "'/>";
  }
  floods += merge + R"x(</feMerge></filter><rect width="2048" height="2048" filter="url(#f)"/></svg>)x";
  EXPECT_EQ(decoder.rasterize(floods, 2048, 20s, {}).outcome, Outcome::overLimit);

  // A blurred still drawn as wide as a 5K display; a second that would take
  // the decoders past their memory waits for the first, which keeps only
  // what it draws (a square in a 16:9 box), and a small one does not wait.
  const QByteArray blurred = R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 9 9"><filter id="b">)"
                             R"x(<feGaussianBlur stdDeviation="1"/></filter><g filter="url(#b)"><rect width="9" )x"
                             R"x(height="9" fill="#123"/><circle cx="4" cy="4" r="3" fill="#e45"/>)x"
                             R"x(<circle cx="6" cy="5" r="2" fill="#fa2"/></g></svg>)x";
  EXPECT_EQ(decoder.rasterize(blurred, 5120, 600s, {}).image.size(), QSize(5120, 5120));
  // Its peak is the most it held drawing, well above what it held when sized.
  SpawnedSVGRasterizer blurring(TAVOLUNE_SVG_DECODER);
  EXPECT_EQ(blurring.rasterize(blurred, 2048, 600s, {}).outcome, Outcome::drawn);
  EXPECT_GT(blurring.residentPeak(), 2048u * 2048 * 4 * 4) << "the canvas and three layers";
  // One that runs out of memory tells its peak on its way out, below this program's.
  SpawnedSVGRasterizer flooding(TAVOLUNE_SVG_DECODER);
  EXPECT_EQ(flooding.rasterize(floods, 1024, 20s, {}).outcome, Outcome::overLimit);
  EXPECT_GT(flooding.residentPeak(), 1024u * 1024 * 4 * 16) << "layers held before it ran out";
  // A document of many paths needs memory for its tree, however small the picture.
  QByteArray paths = R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 400 400">)";
  for (int i = 0; i < 40'000; ++i) paths += "<path d='M" + QByteArray::number(i % 400) + " 0l9 9h-9z' fill='#ab1'/>";
  EXPECT_EQ(decoder.rasterize(paths + "</svg>", 520, 600s, {}).outcome, Outcome::drawn);
  std::stop_source first, second;
  auto big = std::async(std::launch::async, [&] {
    return decoder.rasterize(hours, {5120, 2880, false}, 600s, first.get_token());
  });
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return decoder.memoryInUse() == SpawnedSVGRasterizer::memoryFor(2880 * 2880, std::size_t(hours.size())); },
      60000));
  // Under root, one more as an ordinary user (its /proc files root's once
  // non-dumpable), started by hand: only that user may set its limits.
  const bool root = geteuid() == 0;
  QProcess user;
  if (root) {
    user.start("/usr/bin/setpriv", {"--reuid=65534", "--regid=65534", "--clear-groups", QString::fromStdString(file)});
    const std::uint32_t box[3] = {5120, 2880, 0};
    user.write(QByteArray(reinterpret_cast<const char*>(box), sizeof box) + hours);
    user.closeWriteChannel();
  }
  const auto confined = [&] {  // having read their document: both filters
    int count = 0;
    for (const QString& pid : QDir("/proc").entryList({"[0-9]*"}, QDir::Dirs)) {
      QFile status("/proc/" + pid + "/status"), score("/proc/" + pid + "/oom_score_adj");
      const QByteArray text = status.open(QIODevice::ReadOnly) ? status.readAll() : QByteArray();
      if (!text.contains("\nPPid:\t" + QByteArray::number(getpid()) + "\n") || !text.contains("tavolune-svg-de")) continue;
      count += text.contains("\nSeccomp:\t2\nSeccomp_filters:\t2\n") && score.open(QIODevice::ReadOnly) &&
               text.contains("\nCapPrm:\t0000000000000000\nCapEff:\t0000000000000000\n") &&
               score.readAll() == "1000\n";
    }
    return count;
  };
  EXPECT_TRUE(QTest::qWaitFor([&] { return confined() == (root ? 2 : 1); }, 60000)) << confined() << " confined";
  user.kill();
  user.waitForFinished();
  // One that cannot confine itself draws nothing, and is told once.
  QFile refusing(users.filePath("unconfined"));
  ASSERT_TRUE(refusing.open(QIODevice::WriteOnly) && refusing.write("#!/bin/sh\nexit 4\n") > 0);
  refusing.close();
  refusing.setPermissions(QFile::ReadOwner | QFile::ExeOwner);
  static int told;
  told = 0;
  const QtMessageHandler previous = qInstallMessageHandler(
      [](QtMsgType, const QMessageLogContext&, const QString& m) { told += m.contains("cannot confine itself"); });
  SpawnedSVGRasterizer unconfined(refusing.fileName().toStdString());
  for (int i = 0; i < 2; ++i) EXPECT_EQ(unconfined.rasterize(svgRedOverBlue, 64, 5s, {}).outcome, Outcome::unavailable);
  qInstallMessageHandler(previous);
  EXPECT_EQ(told, 1);
  EXPECT_LT(unconfined.residentPeak(), 16u << 20) << "its own peak, not this program's";
  // One whose document took it over and asks on and on for calls its filter does not know is ended for it.
  SpawnedSVGRasterizer asking(TAVOLUNE_ASKING_DECODER);
  EXPECT_EQ(asking.rasterize(svgRedOverBlue, 64, 5s, {}).outcome, Outcome::undecodable);
  EXPECT_EQ(decoder.rasterize(svgRedOverBlue, 64, 60s, {}).outcome, Outcome::drawn);
  auto next = std::async(std::launch::async, [&] { return decoder.rasterize(hours, 5120, 600s, second.get_token()); });
  ASSERT_TRUE(QTest::qWaitFor([&] { return decoder.waitingForMemory() == 1; }, 60000));
  first.request_stop();
  EXPECT_EQ(big.get().outcome, Outcome::stopped);
  ASSERT_TRUE(QTest::qWaitFor([&] { return decoder.waitingForMemory() == 0 && decoder.memoryInUse() > 0; }, 60000));
  second.request_stop();
  EXPECT_EQ(next.get().outcome, Outcome::stopped);
  EXPECT_EQ(decoder.memoryInUse(), 0u);
  // A document of many elements holds more than its estimate once read; in
  // a small box it keeps what it holds, and a drawing asked beside it waits:
  // the decoders together stay within their budget.
  QByteArray many = R"(<svg xmlns="http://www.w3.org/2000/svg" width="9" height="9">)";
  for (int i = 0; i < 400'000; ++i) many += "<rect width='9' height='9'/>";
  SpawnedSVGRasterizer pair(TAVOLUNE_SVG_DECODER);
  auto large = std::async(std::launch::async, [&] { return pair.rasterize(many + "</svg>", {64, 36, true}, 600s, {}); });
  ASSERT_TRUE(QTest::qWaitFor([&] { return pair.memoryInUse() > 0; }, 60000));
  auto beside = std::async(std::launch::async, [&] { return pair.rasterize(floods, 3100, 600s, {}); });
  EXPECT_EQ(beside.get().outcome, Outcome::overLimit);
  EXPECT_EQ(large.get().outcome, Outcome::drawn);
  EXPECT_LE(pair.residentPeak(), SpawnedSVGRasterizer::memoryBudget);
  // A decoder that cannot be started (no descriptors, no process, gone, its
  // libraries missing) is this computer's failure: the work is not broken,
  // and is drawn once the pause is over. A drawing ended, or over its own
  // limits, is drawn smaller, down to what a 1080p display shows, then
  // refused: for ten minutes when the last was ended from outside (the OOM
  // killer), for the run when it was over its own limits or crashed; a size
  // over them is skipped for the run, one drawn below ended ones starts it for ten minutes.
  QTemporaryDir dir;
  const QString link = dir.filePath("decoder");
  ASSERT_TRUE(QFile::link(TAVOLUNE_SVG_DECODER, link));
  auto source = std::make_shared<FakeImageSource>();
  auto now = std::chrono::steady_clock::now();
  auto counted = std::make_shared<testsupport::FakeSVGRasterizer>();
  counted->drawsWith = std::make_shared<SpawnedSVGRasterizer>(link.toStdString());
  // Nothing kept in memory: every ask is drawn, as one the memory cache misses.
  ImageRequests requests(source, counted, ImagePipeline::memoryCostLimit, 0, [&] { return now; });
  using Failure = ImageRequests::Failure;
  const svgdrawing::Box box{5120, 2880, false}, half{2560, 1440, false}, least{1920, 1080, false};
  // The first decoder for the document does one thing, the later ones another.
  const auto firstThen = [&](const QByteArray& first, const QByteArray& then) {
    const QByteArray tried = QFile::encodeName(dir.filePath(QString::fromLatin1(first.toHex())));
    return "read -r x; [ -e " + tried + " ] && " + then + "; : >" + tried + "; " + first;
  };
  const QByteArray outOfMemory = "exit " + QByteArray::number(svgdrawing::outOfMemoryExitStatus);
  // Ended from outside when wider than so many pixels, else drawn by the decoder.
  const auto endedAbove = [in = QFile::encodeName(dir.filePath("in"))](int width) {
    return "cat >" + in + "; [ $(head -c4 " + in + " | od -An -tu4) -gt " + QByteArray::number(width) +
           " ] && kill -9 $$; exec " TAVOLUNE_SVG_DECODER " <" + in;
  };
  const QSize whole{5120, 2560}, none{0, 0};
  const std::tuple<QByteArray, Failure, std::vector<svgdrawing::Box>, QSize, QSize> scripts[] = {
      {"", Failure::unfetched, {box, box, box}, whole, whole},
      {"exit 127", Failure::unfetched, {box, box, box}, whole, whole},
      {"read -r x; kill -9 $$", Failure::undecodable, {box, half, least, box}, none, whole},
      {"read -r x; kill -SEGV $$", Failure::undecodable, {box, half, least}, none, none},
      {"read -r x; kill -XCPU $$", Failure::undecodable, {box, half, least}, none, none},
      {outOfMemory, Failure::undecodable, {box, half, least}, none, none},
      {firstThen("kill -9 $$", outOfMemory), Failure::undecodable, {box, half, least}, none, none},
      {firstThen(outOfMemory, "kill -9 $$"), Failure::undecodable, {box, half, least, half}, none, whole},
      {endedAbove(2560), Failure::none, {box, half, half, half, box}, whole, whole},
      // Once it has its document (it says so), any ending is the document's: asleep, it is ended.
      {"read -r x; printf C; exec sleep 600", Failure::undecodable, {box, box}, none, whole},
      {"read -r x; printf 'C\\020\\0\\0\\0\\020\\0\\0\\0'; while printf x; do sleep 1; done", Failure::undecodable,
       {box, box}, none, whole},
      {"read -r x; printf C; exit 4", Failure::undecodable, {box, box, box, box}, whole, whole},
      {"read -r x; printf C; exit 127", Failure::undecodable, {box, box, box, box}, whole, whole},
  };
  for (const auto& [script, failure, boxes, soon, later] : scripts) {
    ASSERT_TRUE(QFile::remove(link));
    QFile replaced(link);
    if (!script.isEmpty() && replaced.open(QIODevice::WriteOnly)) replaced.write("#!/bin/sh\n" + script + "\n");
    replaced.close();
    replaced.setPermissions(QFile::ReadOwner | QFile::ExeOwner);
    const std::string uri = "https://media.test/" + script.toHex().toStdString();
    source->serve(uri, QByteArray(svgRedOverBlue).replace("</svg>", "<!-- " + script.toHex() + " --></svg>"),
                  "text/xml");
    Artwork work = artwork(uri);
    work.id = uri;
    const std::size_t before = counted->boxes().size();
    EXPECT_EQ(requests.answer(work, 5120, false, {}, box).failure, failure) << script.constData();
    EXPECT_EQ(requests.answer(work, 5120, false, {}, box).failure, failure) << script.constData() << ", asked again";
    ASSERT_TRUE(QFile::remove(link) || script.isEmpty());
    ASSERT_TRUE(QFile::link(TAVOLUNE_SVG_DECODER, link));
    now += ImageRequests::svgRetryPause;
    EXPECT_EQ(requests.answer(work, 5120, false, {}, box).image.size(), soon) << script.constData();
    now += ImageRequests::svgEndedPause - ImageRequests::svgRetryPause;
    EXPECT_EQ(requests.answer(work, 5120, false, {}, box).image.size(), later) << script.constData() << ", later";
    const auto tried = counted->boxes();
    EXPECT_EQ(std::vector(tried.begin() + std::ptrdiff_t(before), tried.end()), boxes) << script.constData();
  }
  // Blurred stills as 4K and 5K displays show them, fitted or filled, under
  // the real limits: drawn at that size on the first try.
  const QByteArray wide = QByteArray(blurred).replace("0 0 9 9", "0 0 16 9");
  // Blurred over the whole of a square filled at 5K takes about the 5 s on
  // some computers: a halo about its shapes is as common, and well within.
  const QByteArray haloed = QByteArray(blurred)
                                .replace(R"x(<g filter="url(#b)"><rect width="9" height="9" fill="#123"/>)x",
                                         R"x(<rect width="9" height="9" fill="#123"/><g filter="url(#b)">)x")
                                .replace("r=\"3\"", "r=\"1\"");
  const std::tuple<const char*, QByteArray, svgdrawing::Box, QSize> stills[] = {
      {"square, fitted, 4K", blurred, {3840, 2160, false}, {2160, 2160}},
      {"square with a halo, filled, 5K", haloed, {5120, 2880, true}, {5120, 2880}},
      {"16:9, fitted, 5K", wide, {5120, 2880, false}, {5120, 2880}},
      {"16:9, filled, 4K", wide, {3840, 2160, true}, {3840, 2160}},
  };
  for (const auto& [name, document, box, size] : stills) {
    source->serve(std::string("https://media.test/") + name, document, "image/svg+xml");
    const int before = counted->begun();
    const auto still = requests.answer(artwork(std::string("https://media.test/") + name), 5120, false, {}, box);
    EXPECT_EQ(still.failure, ImageRequests::Failure::none) << name;
    EXPECT_EQ(still.image.size(), size) << name;
    EXPECT_EQ(counted->begun() - before, 1) << name;
  }
  // Asked once a minute for an hour, ended above the floor: from the top once every ten minutes.
  ASSERT_TRUE(QFile::remove(link));
  QFile hourly(link);
  ASSERT_TRUE(hourly.open(QIODevice::WriteOnly) && hourly.write("#!/bin/sh\n" + endedAbove(1920) + "\n") > 0);
  hourly.close();
  ASSERT_TRUE(hourly.setPermissions(QFile::ReadOwner | QFile::ExeOwner));
  source->serve("https://media.test/hourly", svgRedOverBlue, "image/svg+xml");
  const int begun = counted->begun();
  for (int minute = 0; minute <= 60; ++minute, now += 1min)
    EXPECT_EQ(requests.answer(artwork("https://media.test/hourly"), 5120, false, {}, box).image.size(), whole)
        << minute;
  EXPECT_EQ(counted->begun() - begun, 7 * 3 + 54) << "an hour of asks";
  SpawnedSVGRasterizer missing("/nonexistent/tavolune-svg-decoder");
  EXPECT_EQ(missing.rasterize(svgRedOverBlue, 64, 5s, {}).outcome, Outcome::undecodable);
}

TEST(ImagePipeline, DecodesOffTheCallingThread) {
  auto source = std::make_shared<FakeImageSource>();
  source->serve("https://media.test/a.svg", svgRedOverBlue, "image/svg+xml");
  ImagePipeline pipeline(source);
  QFuture<QImage> future = pipeline.imageAsync(artwork("https://media.test/a.svg"), 200, false);
  // As the UI would: wait without blocking on the future (waitForFinished
  // runs a task that has not started yet on the waiting thread).
  for (int i = 0; i < 5000 && !future.isFinished(); ++i) QThread::msleep(1);
  ASSERT_TRUE(future.isFinished());
  const QImage image = future.result();
  EXPECT_EQ(image.size(), QSize(200, 100));
  ASSERT_EQ(source->calls().size(), 1u);
  EXPECT_NE(source->calls()[0].thread, std::this_thread::get_id());
}

TEST(ImageMemoryCache, EvictsTheLeastRecentlyUsedByCountAndCost) {
  ImageMemoryCache cache(1000, 3);
  const QImage img = solid(2, 2, Qt::red);
  cache.insert("a", img, 100);
  cache.insert("b", img, 100);
  cache.insert("c", img, 100);
  EXPECT_FALSE(cache.find("a").isNull());  // a is now the most recent
  cache.insert("d", img, 100);
  EXPECT_TRUE(cache.find("b").isNull()) << "the least recently used goes first";
  EXPECT_FALSE(cache.find("a").isNull());
  EXPECT_EQ(cache.count(), 3u);

  cache.insert("big", img, 900);  // 300 + 900 > 1000: evict until it fits
  EXPECT_LE(cache.totalCost(), 1000);
  EXPECT_FALSE(cache.find("big").isNull());
  EXPECT_EQ(cache.totalCost(), 1000);
  EXPECT_EQ(cache.count(), 2u);

  cache.insert("big", img, 50);  // replacing adjusts the cost
  EXPECT_EQ(cache.totalCost(), 150);
  cache.insert("huge", img, 5000);  // beyond the whole limit: not kept, nothing pushed out
  EXPECT_TRUE(cache.find("huge").isNull());
  EXPECT_EQ(cache.count(), 2u);
}

}  // namespace
}  // namespace tavolune
