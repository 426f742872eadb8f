// The model's series formats and stills on a fake probe: one probe per series, the
// analysis, ratios, bulk measuring, the still cache and its blank marker,
// and the one queue for every probe.
#include "app/render/WallpaperComposer.hpp"
#include "tests/app/model/ModelHarness.hpp"
#include "tests/support/LibraryFixtures.hpp"
#include "tests/support/fakes/FakeImageSource.hpp"
#include "tests/support/fakes/FakeProbeService.hpp"
#include "tests/support/ModelEdits.hpp"

#include <QPainter>
#include <QThreadPool>
#include <QTest>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <memory>
#include <thread>

namespace tavolune {
namespace {

using testsupport::FakeProbeService;
using Still = ProbeService::Still;
using Ending = ProbeService::Ending;

// Builds a generative work with a page to probe; the edition defaults to "1", and the tests pass
// std::nullopt for a work with no edition number.
Artwork generative(const std::string& token, const std::string& title, std::optional<std::string> edition = "1") {
  Artwork a = testsupport::work(token, title, MediaKind::generative);
  a.editionNumber = edition;
  a.animationURI = "ipfs://QmPage" + token + "/index.html";
  return a;
}

// The profile the fake probe answers with; the matte colour (0.2, 0.4, 0.6) is what matte() must
// hand back once the profile is stored, and the default Date keeps equality checks stable.
RenderProfile fixedProfile(double ratio) { return {ArtLayout::fixed(ratio), RGBColor{0.2, 0.4, 0.6}, Date{}}; }

QImage drawing(QSize size) {
  QImage image(size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::white);
  QPainter p(&image);
  p.fillRect(0, 0, size.width() / 2, size.height(), Qt::darkBlue);
  return image;
}

// Runs a model whose probes go to a FakeProbeService, so each test decides when a probe answers
// and with what; the helpers check probe for null before reading it.
class MeasuringFormats : public testsupport::ModelHarness {
 protected:
  AppModel& start() {
    auto o = options();
    // Ratios noted within this 80 ms window are written together, which
    // NotedRatiosAreWrittenTogetherFirstNoteWins counts on.
    o.timings.ratioFlushDelay = std::chrono::milliseconds(80);
    o.probes = FakeProbeService::into(probe);
    model = std::make_unique<AppModel>(std::move(o));
    QSignalSpy loaded(model.get(), &AppModel::loadedChanged);
    model->load();
    EXPECT_TRUE(testsupport::waitForSignal(loaded));
    // Built only after the load, so the loading itself never appears in the reports the tests read
    // back through (*libraryChanges)().
    libraryChanges = std::make_unique<DesktopChanges>(*model);
    return *model;
  }
  void own(std::vector<Artwork> works) {
    // wallet() is called once in the capture, so every work given to own() is held by that same
    // wallet.
    seedLibrary(*model, [w = testsupport::wallet(), works](LibraryState& s) {
      for (const auto& a : works) testsupport::hold(s, w, {a});
      s.touch();
    });
  }
  // Takes works out of the library mid-run, as a sync that lost them would.
  void drop(std::vector<std::string> ids) {
    // Removes each id from the artworks and from every wallet's holdings, so no holding is left
    // pointing at a missing work.
    seedLibrary(*model, [ids = std::move(ids)](LibraryState& s) {
      for (const auto& id : ids) {
        s.artworks.erase(id);
        for (auto& [wallet, held] : s.ownerships) held.erase(id);
      }
      s.touch();
    });
  }
  // A profile request whose answer lands in the returned slot.
  std::shared_ptr<std::optional<std::optional<RenderProfile>>> ask(const Artwork& a, bool measure = true) {
    // An empty outer optional means no answer yet; an empty inner optional means the model
    // answered with no profile. The shared_ptr lets the callback fire after ask() has returned.
    auto slot = std::make_shared<std::optional<std::optional<RenderProfile>>>();
    model->formats().profile(a, measure, [slot](std::optional<RenderProfile> p) { *slot = std::move(p); });
    return slot;
  }
  QImage still(const Artwork& a, QSizeF size, bool compute = true, double scale = 1) {
    bool answered = false;
    QImage result;
    // The arguments go in the order size, scale, compute; the test waits up to 10 s, and a refusal
    // comes back as a null image.
    model->formats().renderedStill(a, size, scale, compute, [&](QImage i) {
      answered = true;
      result = std::move(i);
    });
    EXPECT_TRUE(QTest::qWaitFor([&] { return answered; }, 10'000));
    return result;
  }
  // Waits until the probe has n jobs up.
  bool probesUp(std::size_t n) {
    // Counts only jobs still up: each answer() takes one off the list.
    return QTest::qWaitFor([&] { return probe && probe->up().size() == n; }, 10'000);
  }

  int started() const { return probe ? probe->started : 0; }

  FakeProbeService* probe = nullptr;
  std::unique_ptr<DesktopChanges> libraryChanges;
};

TEST_F(MeasuringFormats, OneProbePerSeriesForEveryoneWhoAsks) {
  auto& m = start();
  const Artwork first = generative("1", "Dunes #1");
  const Artwork second = generative("2", "Dunes #2");
  const Artwork video = testsupport::work("3", "Clip", MediaKind::video);
  ASSERT_EQ(first.seriesKey(), second.seriesKey());
  own({first, second, video});

  // A video has no page to measure, so it is answered at once with no profile and starts no probe.
  auto none = ask(video);
  ASSERT_TRUE(none->has_value());
  EXPECT_FALSE(none->value());
  EXPECT_EQ(started(), 0);
  auto a = ask(first);
  auto b = ask(second);
  // With measure off, an unmeasured series gets an immediate empty answer rather than a probe.
  EXPECT_FALSE(ask(first, false)->value());  // not measured yet, and not asked to
  // The two asks for one series share a single probe, hence one start.
  ASSERT_EQ(probe->started, 1);
  EXPECT_DOUBLE_EQ(probe->up().front().wait, SeriesFormats::measureSettleSeconds);

  // This one answer settles both waiting requests and stores the profile under the series key.
  probe->answer(fixedProfile(1.5));
  ASSERT_TRUE(a->has_value() && b->has_value());
  EXPECT_EQ(**a, fixedProfile(1.5));
  EXPECT_EQ(**b, fixedProfile(1.5));
  EXPECT_EQ(m.state().renderProfiles.at(first.seriesKey()), fixedProfile(1.5));
  EXPECT_EQ(**ask(second, false), fixedProfile(1.5));
  EXPECT_EQ(m.formats().matte(first), QColor::fromRgbF(0.2f, 0.4f, 0.6f));

  // Nothing stored; renders probe again after the idle-measuring tick, the user's word at once.
  const Artwork other = generative("9", "Other", std::nullopt);
  // No edition number, a case kept apart from the numbered Dunes works.
  own({other});
  const auto render = [&] { ask(other); };
  // The clock moves by `later` seconds before each ask. Traced from the first render at 0 s: +1 s
  // gives no probe, +598 s (599 s in) none, +1 s (600 s in) one; Measure Again and the analysis
  // probe at once whatever the clock says, and a clock moved back 60 s also probes.
  const struct { const char* name; int later; std::function<void()> ask; int probes; } rows[] = {
      {"first render", 0, render, 1}, {"pre-render", 1, render, 0}, {"render at 599 s", 598, render, 0},
      {"render at 600 s", 1, render, 1}, {"Measure Again", 0, [&] { m.formats().remeasure(other); }, 1},
      {"analysis", 0, [&] { m.formats().analyzeCollection(); }, 1}, {"clock set back", -60, render, 1}};
  for (const auto& row : rows) {
    clock += std::chrono::seconds(row.later);
    const int before = started();
    row.ask();
    // The wait is for the exact count, and every job left up is then answered with nothing, so the
    // next row starts from an empty queue with nothing stored.
    EXPECT_TRUE(QTest::qWaitFor([&] { return started() - before == row.probes; }, 5000)) << row.name;
    while (!probe->up().empty()) probe->answer(std::nullopt);
  }
  // Since every answer was empty, no profile exists and matte() falls back to the default, or to
  // the edge colour of a given image.
  EXPECT_FALSE(m.state().renderProfiles.contains(other.seriesKey()));
  EXPECT_EQ(m.formats().matte(other), WallpaperComposer::defaultMatte());
  QImage red(30, 30, QImage::Format_RGB32);
  red.fill(QColor(200, 0, 0));
  EXPECT_EQ(m.formats().matte(other, red), WallpaperComposer::edgeColor(red));

  // One whose page hung its probe is neither measured nor rendered again.
  const Artwork hung = generative("8", "Hung", std::nullopt);
  auto h = ask(hung);
  // Marks this page as having run out of time before its empty answer, which the model treats
  // differently from a plain empty answer.
  probe->onRanOutOfTime(hung);
  probe->answer(std::nullopt);
  EXPECT_FALSE(**h);
  EXPECT_FALSE(ask(hung)->value());
  EXPECT_TRUE(still(hung, QSizeF(300, 200)).isNull());
  // 1 Dunes probe, 5 from the table (1+0+0+1+1+1+1) and the one that hung make 7; the later ask
  // and still for the hung work added none.
  EXPECT_EQ(probe->started, 7);
}

TEST_F(MeasuringFormats, UnmeasuredSeriesAreCountedOnTheWritersCopyAndTheEditsStillSaved) {
  auto& m = start();
  QSignalSpy counted(&m, &AppModel::pendingSeriesCountChanged);
  // A #1 and A #2 share a series and B #1 has its own, so two are pending once the edit has been
  // counted.
  own({generative("1", "A #1"), generative("2", "A #2"), generative("3", "B #1")});  // counts after the edit
  ASSERT_TRUE(counted.wait(5000));
  EXPECT_EQ(m.pendingSeriesCount(), 2u);

  // A fresh copy of B #1 with the same token id probes B's series; storing its profile leaves only
  // the A series pending.
  auto answer = ask(generative("3", "B #1"));
  probe->answer(fixedProfile(1));  // stores the profile and counts again
  ASSERT_TRUE(counted.wait(5000));
  EXPECT_EQ(m.pendingSeriesCount(), 1u);

  // The edits the count took along reach the file with the next save.
  m.scheduleSave();
  // flush() writes at once instead of after saveDelay; the file must hold all three works and the
  // one profile.
  m.flush();
  const LibraryState disk = onDisk();
  EXPECT_EQ(disk.artworks.size(), 3u);
  EXPECT_EQ(disk.renderProfiles.size(), 1u);
}

TEST_F(MeasuringFormats, RemeasureKeepsTheProfileUntilANewOneAndJoinsARunningProbe) {
  auto& m = start();
  const Artwork work = generative("1", "Tide #1");
  own({work});
  seedLibrary(m, [key = work.seriesKey()](LibraryState& s) {
    s.renderProfiles[key] = fixedProfile(1);
    s.touch();
  });
  // Same series as the seeded profile, so the answer is already in the slot without any probe.
  auto running = ask(generative("2", "Tide #2"));  // stored: answered at once
  EXPECT_EQ(**running, fixedProfile(1));

  bool remeasured = false;
  m.formats().remeasure(work, [&] { remeasured = true; });
  // While the remeasure runs, asking still returns the old profile.
  EXPECT_EQ(**ask(work), fixedProfile(1));
  // A second remeasure joins the running probe, so started stays at 1.
  m.formats().remeasure(work, [] {});
  EXPECT_EQ(probe->started, 1);
  probe->answer(fixedProfile(0.5));
  EXPECT_TRUE(remeasured);
  EXPECT_EQ(**ask(work), fixedProfile(0.5));
  // The remeasure and its joined twin finished on the same answer, and the test expects a single
  // report for both.
  EXPECT_EQ((*libraryChanges)(), 1);  // both finished in one turn: one report

  // One whose page hangs keeps the profile; asked again, the series that
  // hung is probed once more, and nothing probes it on its own.
  for (int round : {1, 2}) {
    // Each round starts exactly one probe; after it hangs the old profile stays, and a later ask
    // starts nothing until the next remeasure.
    m.formats().remeasure(work);
    ASSERT_EQ(probe->up().size(), 1u) << round;
    probe->onRanOutOfTime(work);
    probe->answer(std::nullopt);
    EXPECT_EQ(**ask(work), fixedProfile(0.5)) << round;
    EXPECT_TRUE(probe->up().empty()) << round;
  }
}

TEST_F(MeasuringFormats, AnalysisMeasuresSeriesInTurnAndStopsAfterTheOneUnderWay) {
  auto& m = start();
  own({generative("1", "A #1"), generative("2", "B #1"), generative("3", "C #1")});
  QSignalSpy progress(&m.formats(), &SeriesFormats::analysisProgressChanged);
  bool finished = false;
  m.formats().analyzeCollection([&] { finished = true; });
  // Three unmeasured series: progress starts at 0 of 3.
  EXPECT_EQ(m.formats().analysisProgress(), (SeriesFormats::Progress{0, 3}));
  bool second = false;
  m.formats().analyzeCollection([&] { second = true; });
  // A second analysis while one runs calls its completion at once.
  EXPECT_TRUE(second);  // one runs already

  ASSERT_TRUE(probesUp(1));
  // The stop is asked for while the first probe is up; that probe still finishes and stores its
  // profile, and no second probe starts.
  m.formats().setAnalysisStopRequested(true);
  probe->answer(fixedProfile(1));
  ASSERT_TRUE(QTest::qWaitFor([&] { return finished; }, 5000));
  EXPECT_EQ(probe->started, 1);
  EXPECT_FALSE(m.formats().analysisProgress());
  EXPECT_FALSE(m.formats().analysisStopRequested());
  EXPECT_EQ((*libraryChanges)(), 1);
  // Three progress signals: (0, 3), (1, 3) and the clear at the end.
  EXPECT_EQ(progress.count(), 3);  // (0, 3), (1, 3), none
  EXPECT_EQ(m.state().renderProfiles.size(), 1u);

  // Nothing left to measure: (0, 0), then none.
  seedLibrary(m, [](LibraryState& st) {
    // Gives every series a profile, so the next analysis has nothing to probe.
    for (const auto& [id, a] : st.artworks) st.renderProfiles[a.seriesKey()] = fixedProfile(1);
    st.touch();
  });
  progress.clear();
  finished = false;
  m.formats().analyzeCollection([&] { finished = true; });
  EXPECT_TRUE(QTest::qWaitFor([&] { return finished; }, 5000));
  // Only (0, 0) and the clear; the analysis also adds a second report.
  EXPECT_EQ(progress.count(), 2);
  EXPECT_EQ((*libraryChanges)(), 2);
}

TEST_F(MeasuringFormats, AnalysisOutlivesWorksRemovedOrEditedUnderIt) {
  auto& m = start();
  const std::vector<Artwork> works{generative("1", "A #1"), generative("2", "B #1"), generative("3", "C #1")};
  own(works);
  bool finished = false;
  m.formats().analyzeCollection([&] { finished = true; });
  ASSERT_TRUE(probesUp(1));
  const std::string probing = probe->up().front().artwork.id;
  std::vector<Artwork> others;
  for (const auto& w : works) {
    if (w.id != probing) others.push_back(w);
  }
  ASSERT_EQ(others.size(), 2u);
  const Artwork gone = others[0], kept = others[1];
  // Both the work being probed and one still waiting are removed, and the third is renamed, all
  // while the analysis runs.
  drop({probing, gone.id});
  seedLibrary(m, [id = kept.id](LibraryState& s) {
    s.artworks.at(id).artist = "Renamed";
    s.touch();
  });

  // Answers every probe the analysis raises until it ends; a 5 s stretch with neither a probe nor
  // the end stops the loop and fails the next assertion.
  while (QTest::qWaitFor([&] { return finished || !probe->up().empty(); }, 5000) && !finished) {
    probe->answer(fixedProfile(1.5));
  }
  ASSERT_TRUE(finished);
  EXPECT_FALSE(m.formats().analysisProgress());
  EXPECT_FALSE(m.state().artworks.contains(probing));
  EXPECT_FALSE(m.state().artworks.contains(gone.id));
  ASSERT_TRUE(m.state().artworks.contains(kept.id));
  // The rename survives the profile write, and the kept series gets the 1.5 profile.
  EXPECT_EQ(m.state().artworks.at(kept.id).artist, "Renamed");
  ASSERT_TRUE(m.state().renderProfiles.contains(kept.seriesKey()));
  EXPECT_EQ(m.state().renderProfiles.at(kept.seriesKey()), fixedProfile(1.5));
}

TEST_F(MeasuringFormats, EveryProbeWaitsInOneQueueOfTwo) {
  auto& m = start();
  std::vector<Artwork> works;
  for (int i = 0; i < 4; ++i) works.push_back(generative(std::to_string(i), "S" + std::to_string(i) + " #1"));
  own(works);
  // Four profile probes and two still renders make six jobs, all in one queue.
  for (const auto& w : works) ask(w);
  for (int i = 0; i < 2; ++i) {
    m.formats().renderedStill(works[std::size_t(i)], QSizeF(300, 200), 1, true, [](QImage) {});
  }
  ASSERT_TRUE(probesUp(2));
  EXPECT_EQ(probe->started, 2);
  int answered = 0;
  while (!probe->up().empty()) {
    // Stills and profile probes wait in the same queue, so each job is answered by its kind.
    if (probe->up().front().still) {
      probe->answer(Still{drawing(QSize(300, 200)), Ending::settled});
    } else {
      probe->answer(fixedProfile(1));
    }
    ++answered;
    // At most two are up at a time: after each answer the count is min(2, 6 − answered), for
    // example 2 after four answers and 1 after five.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return probe->up().size() == std::min<std::size_t>(2, std::size_t(6 - answered)); }, 5000));
  }
  EXPECT_EQ(probe->started, 6);
  // mostUp shows the queue never let three run together, and six starts show no still joined a
  // profile probe.
  EXPECT_EQ(probe->mostUp, 2u);
}

TEST_F(MeasuringFormats, NotedRatiosAreWrittenTogetherFirstNoteWins) {
  auto& m = start();
  Artwork plain = testsupport::work("1", "Plain");
  Artwork known = testsupport::work("2", "Known");
  known.aspectRatio = 2.0;
  Artwork cropped = testsupport::work("3", "Crop");
  // A thumbnail on this host is taken as unfit for a ratio, so noting it records nothing.
  cropped.thumbnailURI = "https://i2c.seadn.io/x.png";
  own({plain, known, cropped});

  // A zero-width image is ignored; the first real note, 30 by 20 = 1.5, wins over the later 10 by
  // 20.
  m.formats().noteRatio(plain, QImage(0, 10, QImage::Format_RGB32));
  m.formats().noteRatio(plain, QImage(30, 20, QImage::Format_RGB32));
  m.formats().noteRatio(plain, QImage(10, 20, QImage::Format_RGB32));
  // A work that already has a ratio keeps its 2.0.
  m.formats().noteRatio(known, QImage(10, 20, QImage::Format_RGB32));
  m.formats().noteRatio(cropped, QImage(10, 10, QImage::Format_RGB32));
  QSignalSpy changed(&m, &AppModel::libraryChanged);
  ASSERT_TRUE(changed.wait(2000));
  // All notes reach the library in one change, and they add no report to libraryChanges.
  EXPECT_EQ(changed.count(), 1);
  EXPECT_EQ(m.state().artworks.at(plain.id).aspectRatio, 1.5);
  EXPECT_EQ(m.state().artworks.at(known.id).aspectRatio, 2.0);
  EXPECT_FALSE(m.state().artworks.at(cropped.id).aspectRatio);
  EXPECT_EQ((*libraryChanges)(), 0);
}

TEST_F(MeasuringFormats, BulkMeasuringFetchesEightAtATimeAndWritesEveryTwentyFive) {
  auto& m = start();
  std::vector<Artwork> works;
  for (int i = 0; i < 60; ++i) {
    Artwork a = testsupport::work(std::to_string(100 + i), "T" + std::to_string(i));
    a.thumbnailURI = "ipfs://QmThumb" + std::to_string(i);
    works.push_back(a);
  }
  // The one work with a known ratio is skipped, so 59 are fetched and progress starts at 0 of 59.
  works[0].aspectRatio = 3.0;  // known: not fetched
  own(works);
  const std::string png = testsupport::FakeImageSource::png(drawing(QSize(30, 20))).toStdString();
  // Shared with the server's threads, which outlive this body.
  struct Count {
    std::atomic<int> now{0}, most{0};
  };
  const auto count = std::make_shared<Count>();
  server.otherwise([count, png](const auto&) {
    // Keeps the highest number of requests in flight; a failed compare_exchange reloads seen, and
    // the loop ends once n is no longer above it.
    const int n = ++count->now;
    for (int seen = count->most; n > seen && !count->most.compare_exchange_weak(seen, n);) {
    }
    // Each image takes 15 ms, so fetches overlap and the limit of eight is really tested.
    std::this_thread::sleep_for(std::chrono::milliseconds(15));
    --count->now;
    return testsupport::CannedResponse{.status = 200, .body = png, .contentType = "image/png"};
  });
  QSignalSpy changed(&m, &AppModel::libraryChanged);
  QSignalSpy progress(&m.formats(), &SeriesFormats::formatProgressChanged);
  bool finished = false;
  m.formats().measureFormats([&] { finished = true; });
  EXPECT_EQ(m.formats().formatProgress(), (SeriesFormats::Progress{0, 59}));
  ASSERT_TRUE(QTest::qWaitFor([&] { return finished; }, 30'000));
  EXPECT_FALSE(m.formats().formatProgress());
  // 61 signals: the (0, 59) start, one per fetched work (59) and the clear at the end.
  EXPECT_EQ(progress.count(), 61);
  // A write after 25, after 50 and of the rest at the end; writes in one
  // turn are reported together.
  EXPECT_GE(changed.count(), 1);
  // Writes come after 25, after 50 and for the last 9; writes in one turn may be reported
  // together, hence from one to three changes.
  EXPECT_LE(changed.count(), 3);
  EXPECT_LE(count->most.load(), 8);
  EXPECT_EQ(m.state().artworks.at(works[0].id).aspectRatio, 3.0);
  EXPECT_EQ(m.state().artworks.at(works[59].id).aspectRatio, 1.5);
}

TEST_F(MeasuringFormats, BulkMeasuringWritesOnlyToWorksStillThere) {
  auto& m = start();
  std::vector<Artwork> works;
  for (int i = 0; i < 12; ++i) {
    Artwork a = testsupport::work(std::to_string(200 + i), "R" + std::to_string(i));
    a.thumbnailURI = "ipfs://QmThumb" + std::to_string(i);
    works.push_back(a);
  }
  own(works);
  // Every thumbnail waits until the test lets it go.
  const auto gate = server.gate();
  const std::string png = testsupport::FakeImageSource::png(drawing(QSize(30, 20))).toStdString();
  server.otherwise([gate, png](const testsupport::RecordedRequest&) {
    gate->wait();
    return testsupport::CannedResponse{.status = 200, .body = png, .contentType = "image/png"};
  });
  bool finished = false;
  m.formats().measureFormats([&] { finished = true; });
  auto asked = [&] {
    std::vector<std::string> paths;
    for (const auto& r : server.requests()) {
      if (r.path.find("QmThumb") != std::string::npos) paths.push_back(r.path);
    }
    return paths;
  };
  ASSERT_TRUE(QTest::qWaitFor([&] { return asked().size() >= SeriesFormats::formatWindow; }, 30'000));
  std::vector<std::string> fetching, waiting;
  const auto paths = asked();
  // With every fetch held, no more than formatWindow requests may go out.
  ASSERT_EQ(paths.size(), SeriesFormats::formatWindow) << "no more while those are held";
  for (std::size_t i = 0; i < works.size(); ++i) {
    const std::string tail = "QmThumb" + std::to_string(i);
    // ends_with rather than find, so the tail "QmThumb1" does not also match the paths for
    // thumbnails 10 and 11.
    const bool out = std::any_of(paths.begin(), paths.end(), [&](const std::string& p) { return p.ends_with(tail); });
    (out ? fetching : waiting).push_back(works[i].id);
  }
  ASSERT_EQ(fetching.size(), SeriesFormats::formatWindow);
  // One work whose thumbnail is under way and one not yet asked for leave;
  // another under way is edited.
  drop({fetching[0], waiting[0]});
  seedLibrary(m, [id = fetching[1]](LibraryState& s) {
    s.artworks.at(id).title = "Renamed";
    s.touch();
  });
  gate->open();

  ASSERT_TRUE(QTest::qWaitFor([&] { return finished; }, 10'000));
  EXPECT_FALSE(m.formats().formatProgress());
  EXPECT_FALSE(m.state().artworks.contains(fetching[0]));
  EXPECT_FALSE(m.state().artworks.contains(waiting[0]));
  EXPECT_EQ(m.state().artworks.size(), works.size() - 2);
  EXPECT_EQ(m.state().artworks.at(fetching[1]).title, "Renamed");
  // The ten works left all get 1.5, and the rename survives that write.
  for (const auto& [id, a] : m.state().artworks) EXPECT_EQ(a.aspectRatio, 1.5) << id;
}

TEST_F(MeasuringFormats, StillsAreCachedPerSizeAndBlankOnlyWhenThePageSaysSo) {
  auto& m = start();
  const Artwork work = generative("1", "Glow #1");
  own({work});

  // Missing and not to be computed: nothing, no probe.
  EXPECT_TRUE(still(work, QSizeF(300, 200), false).isNull());
  // Sizes that cannot be a screen are refused before anything loads.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // NaN, a width under one pixel, a huge width and a negative width are each refused; a NaN scale
  // is refused too, all before any probe starts.
  for (QSizeF size : {QSizeF(nan, 100), QSizeF(0.5, 100), QSizeF(1e9, 100), QSizeF(-300, 200)}) {
    EXPECT_TRUE(still(work, size).isNull()) << size.width();
  }
  EXPECT_TRUE(still(work, QSizeF(300, 200), true, nan).isNull());
  EXPECT_EQ(started(), 0);

  // The fraction is dropped; two requests share one render.
  QImage a, b;
  bool gotA = false, gotB = false;
  // 300.7 by 200.2 and 300.2 by 200.9 both drop their fractions to 300 by 200, so the second
  // request joins the first render.
  m.formats().renderedStill(work, QSizeF(300.7, 200.2), 2, true, [&](QImage i) { a = i; gotA = true; });
  m.formats().renderedStill(work, QSizeF(300.2, 200.9), 2, true, [&](QImage i) { b = i; gotB = true; });
  ASSERT_TRUE(probesUp(1));
  // Both cache lookups are back before the render answers.
  QThreadPool::globalInstance()->waitForDone();
  QCoreApplication::processEvents();
  EXPECT_EQ(probe->up().front().pixelSize, QSize(300, 200));
  EXPECT_EQ(probe->up().front().scale, 2);
  EXPECT_DOUBLE_EQ(probe->up().front().wait, SeriesFormats::stillMaxWaitSeconds);
  probe->answer(Still{drawing(QSize(300, 200)), Ending::settled});
  ASSERT_TRUE(QTest::qWaitFor([&] { return gotA && gotB; }, 5000));
  EXPECT_EQ(a.size(), QSize(300, 200));
  EXPECT_EQ(b.size(), QSize(300, 200));
  // The still is stored under still:<id>:300x200 as image/png and is then served without
  // computing.
  EXPECT_TRUE(m.media().cache().contains("still:" + work.id + ":300x200"));
  EXPECT_EQ(m.media().cache().mime(SeriesFormats::stillKey(work.id, 300, 200)), "image/png");
  EXPECT_EQ(still(work, QSizeF(300, 200), false).size(), QSize(300, 200));
  // Token data naming the still's key is no way to it.
  Artwork forged = work;
  forged.id = "tezos:kt1forged:1";
  forged.mediaKind = MediaKind::image;
  forged.imageURI = SeriesFormats::stillKey(work.id, 300, 200);
  EXPECT_TRUE(m.media().images().image(forged, 300, false).isNull());

  // A still of another size is no answer, and is never stored under the key.
  QImage wrongSize;
  bool gotWrongSize = false;
  m.formats().renderedStill(work, QSizeF(640, 480), 1, true, [&](QImage i) {
    wrongSize = i;
    gotWrongSize = true;
  });
  ASSERT_TRUE(probesUp(1));
  // A 320 by 240 answer to a 640 by 480 request gives a null image and nothing stored.
  probe->answer(Still{drawing(QSize(320, 240)), Ending::settled});
  ASSERT_TRUE(QTest::qWaitFor([&] { return gotWrongSize; }, 5000));
  EXPECT_TRUE(wrongSize.isNull());
  EXPECT_FALSE(m.media().cache().contains(SeriesFormats::stillKey(work.id, 640, 480)));

  // Blank at a time-out, or settled blank where the engine refused the page
  // WebGL: nothing is stored; rendered again after the idle-measuring tick, or on Measure Again.
  QImage white(400, 300, QImage::Format_RGB32);
  white.fill(Qt::white);
  // A timed-out blank, and a settled blank where WebGL was refused: neither leaves the empty
  // marker, and asking again right away starts no probe.
  for (const Still& blank : {Still{white, Ending::timedOut}, Still{white, Ending::settledBlank, true}}) {
    bool answered = false;
    m.formats().renderedStill(work, QSizeF(400, 300), 1, true, [&](QImage i) { answered = i.isNull(); });
    ASSERT_TRUE(probesUp(1));
    probe->answer(blank);
    ASSERT_TRUE(QTest::qWaitFor([&] { return answered; }, 5000));
    EXPECT_FALSE(m.media().cache().contains(SeriesFormats::emptyStillKey(work.id))) << int(blank.ending);
    EXPECT_TRUE(still(work, QSizeF(400, 300)).isNull() && probe->up().empty()) << int(blank.ending);
    // The timed-out case is lifted by waiting idleMeasureEvery; the WebGL case is lifted by a
    // remeasure, whose own profile probe is answered with nothing so the queue is empty again.
    clock += blank.webGLRefused ? Date::duration{} : ModelTimings::idleMeasureEvery;
    if (blank.webGLRefused) m.formats().remeasure(work), probe->answer(std::nullopt);
  }
  const int before = probe->started;
  bool gotC = false;
  // With both holds lifted, the next request starts a probe.
  m.formats().renderedStill(work, QSizeF(400, 300), 1, true, [&](QImage i) { gotC = i.isNull(); });
  ASSERT_TRUE(probesUp(1));
  EXPECT_EQ(probe->started, before + 1);
  EXPECT_FALSE(m.media().cache().contains(SeriesFormats::emptyStillKey(work.id)));

  // Blank after the page said it rendered: marked, for every size.
  probe->answer(Still{white, Ending::rendered});
  ASSERT_TRUE(QTest::qWaitFor([&] { return gotC; }, 5000));
  EXPECT_EQ(m.media().cache().data(SeriesFormats::emptyStillKey(work.id)), "empty");
  EXPECT_EQ(m.media().cache().mime(SeriesFormats::emptyStillKey(work.id)), "text/plain");
  EXPECT_TRUE(still(work, QSizeF(1024, 768)).isNull());
  EXPECT_EQ(probe->started, before + 1);
  // The still cached before the mark is still served.
  EXPECT_EQ(still(work, QSizeF(300, 200)).size(), QSize(300, 200));
  // Kept decoded: served without the cache's file.
  m.media().cache().clear();
  EXPECT_EQ(still(work, QSizeF(300, 200), false).size(), QSize(300, 200));
  // Kept while a display can show it, turned or not; let go once none can.
  m.formats().dropKeptStillsBeyond({QSize(200, 400)});
  EXPECT_EQ(still(work, QSizeF(300, 200), false).size(), QSize(300, 200));
  m.formats().dropKeptStillsBeyond({QSize(1920, 150)});
  EXPECT_TRUE(still(work, QSizeF(300, 200), false).isNull());
}

}  // namespace
}  // namespace tavolune
