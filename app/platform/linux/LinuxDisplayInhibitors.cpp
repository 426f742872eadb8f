/*
 * Asks three desktop services over D-Bus whether anything other than this process is holding off
 * idling: logind on the system bus, and the GNOME session manager and freedesktop PowerManagement
 * on the session bus. check() queues each caller and, unless a round is already running, starts a
 * numbered round that expects three answers and is cut off by a single-shot deadline. answered()
 * ignores replies from earlier rounds and ORs each answer in, finishing as soon as one source
 * reports an inhibition. finish() stores the result in lastKnown_ and calls back every waiter
 * whose context object still exists.
 */
#include "app/platform/linux/LinuxDisplayInhibitors.hpp"

#include "app/platform/linux/DBusPropertyWatch.hpp"
#include "app/platform/linux/Login1.hpp"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QFileInfo>

#include <memory>

namespace tavolune {

namespace {
const QString gnomeSession = QStringLiteral("org.gnome.SessionManager");
const QString gnomeSessionPath = QStringLiteral("/org/gnome/SessionManager");
const QString gnomeInhibitor = QStringLiteral("org.gnome.SessionManager.Inhibitor");
const QString powerManagement = QStringLiteral("org.freedesktop.PowerManagement");
const QString powerManagementPath = QStringLiteral("/org/freedesktop/PowerManagement/Inhibit");
const QString powerManagementInhibit = QStringLiteral("org.freedesktop.PowerManagement.Inhibit");

// Error replies and empty replies both count as no answer, so callers can read constFirst() safely
// once this holds.
bool isReply(const QDBusMessage& reply) {
  return reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty();
}
}  // namespace

LinuxDisplayInhibitors::LinuxDisplayInhibitors(QDBusConnection systemBus, QDBusConnection sessionBus, QObject* parent)
    : QObject(parent), system_(std::move(systemBus)), session_(std::move(sessionBus)) {
  // A child, so that a test can tell an answer from a cut-off.
  deadline_.setParent(this);
  deadline_.setObjectName(QStringLiteral("deadline"));
  deadline_.setSingleShot(true);
  deadline_.setInterval(deadlineMs);
  connect(&deadline_, &QTimer::timeout, this, &LinuxDisplayInhibitors::finish);
  // The name started (the launcher's, `tavolune`) and the program's own file's.
  QStringList ids{QCoreApplication::applicationName(), QFileInfo(QCoreApplication::arguments().value(0)).fileName(),
                  QFileInfo(QCoreApplication::applicationFilePath()).fileName()};
  // Drops names that came out empty, for example when arguments() has no first entry, so an empty
  // app id never matches an inhibitor.
  ids.removeAll(QString());
  // The pid and ids stored here are what the sources compare against to leave out this process's
  // own inhibitors.
  setSelf(QCoreApplication::applicationPid(), ids);
}

void LinuxDisplayInhibitors::setSelf(qint64 pid, QStringList appIds) {
  selfPid_ = pid;
  selfAppIds_ = std::move(appIds);
}

void LinuxDisplayInhibitors::check(QObject* context, std::function<void(bool)> done) {
  waiters_.push_back({QPointer<QObject>(context), std::move(done)});
  // A caller arriving mid-round is not given a round of its own; it shares this round's answer.
  if (running_) return;
  running_ = true;
  found_ = false;
  // One answer is expected from each ask below; if a source is added or removed, this count must
  // change with it.
  pending_ = 3;
  // Numbering the rounds lets answered() drop a reply that arrives after the deadline has closed
  // its round.
  const int round = ++round_;
  deadline_.start();
  askLogind(round);
  askGnome(round);
  askPowerManagement(round);
}

void LinuxDisplayInhibitors::askLogind(int round) {
  if (skipped(system_, round)) return;
  callAsync(system_, login1::service, login1::path, login1::manager, QStringLiteral("ListInhibitors"), {}, this,
            [this, round](const QDBusMessage& reply) {
              bool inhibited = false;
              if (isReply(reply)) {
                // a(ssssuu): what, who, why, mode, uid, pid.
                const auto list = reply.arguments().constFirst().value<QDBusArgument>();
                list.beginArray();
                while (!list.atEnd()) {
                  QString what, who, why, mode;
                  uint uid = 0, pid = 0;
                  list.beginStructure();
                  list >> what >> who >> why >> mode >> uid >> pid;
                  list.endStructure();
                  // The "what" field is a colon-separated list, so "sleep:idle" counts while
                  // "sleep" alone does not; "delay" mode does not count, and neither does an entry
                  // whose pid is this process.
                  inhibited |= what.split(QLatin1Char(':')).contains(QLatin1String("idle")) &&
                               mode == QLatin1String("block") && qint64(pid) != selfPid_;
                }
                list.endArray();
              }
              answered(round, inhibited);
            });
}

void LinuxDisplayInhibitors::askGnome(int round) {
  if (skipped(session_, round)) return;
  callAsync(session_, gnomeSession, gnomeSessionPath, gnomeSession, QStringLiteral("GetInhibitors"), {}, this,
            [this, round](const QDBusMessage& reply) {
              QList<QDBusObjectPath> paths;
              if (isReply(reply)) paths = qdbus_cast<QList<QDBusObjectPath>>(reply.arguments().constFirst());
              // No inhibitors, or a failed call, answers this source with no.
              if (paths.isEmpty()) return answered(round, false);
              // Each inhibitor counts once both its flags and its owner are in.
              struct Tally {
                int remaining;
                bool found = false;
              };
              // Starts at the number of inhibitor paths; each one takes it down by one once both
              // of its replies are in.
              auto tally = std::make_shared<Tally>(Tally{int(paths.size()), false});
              for (const QDBusObjectPath& path : paths) {
                struct One {
                  int replies = 0;
                  bool ok = true;
                  uint flags = 0;
                  QString appId;
                };
                auto one = std::make_shared<One>();
                auto settle = [this, round, tally, one] {
                  // Runs once per reply: if GetFlags answers first, replies becomes 1 and it
                  // returns, and the GetAppId reply then brings it to 2 and goes on.
                  if (++one->replies < 2) return;
                  const bool ours = selfAppIds_.contains(one->appId, Qt::CaseInsensitive);
                  // A failed call for either property leaves ok false, so that inhibitor does not
                  // count; app ids are compared without regard to case.
                  tally->found |= one->ok && (one->flags & gnomeIdleFlag) && !ours;
                  // Reports the GNOME source exactly once, when its last inhibitor settles;
                  // settles after the round has ended are dropped by answered().
                  if (--tally->remaining == 0) answered(round, tally->found);
                };
                callAsync(session_, gnomeSession, path.path(), gnomeInhibitor, QStringLiteral("GetFlags"), {}, this,
                          [one, settle](const QDBusMessage& flags) {
                            if (isReply(flags)) one->flags = flags.arguments().constFirst().toUInt();
                            else one->ok = false;
                            settle();
                          });
                callAsync(session_, gnomeSession, path.path(), gnomeInhibitor, QStringLiteral("GetAppId"), {}, this,
                          [one, settle](const QDBusMessage& appId) {
                            if (isReply(appId)) one->appId = appId.arguments().constFirst().toString();
                            else one->ok = false;
                            settle();
                          });
              }
            });
}

void LinuxDisplayInhibitors::askPowerManagement(int round) {
  if (skipped(session_, round)) return;
  callAsync(session_, powerManagement, powerManagementPath, powerManagementInhibit, QStringLiteral("HasInhibit"), {},
            this, [this, round](const QDBusMessage& reply) {
              // A failed call, or a missing argument, counts as no inhibition.
              answered(round, isReply(reply) && reply.arguments().constFirst().toBool());
            });
}

bool LinuxDisplayInhibitors::skipped(const QDBusConnection& bus, int round) {
  if (bus.isConnected()) return false;
  // Answered later all the same: callers never hear back inside check().
  QMetaObject::invokeMethod(this, [this, round] { answered(round, false); }, Qt::QueuedConnection);
  // The caller skips its call; the queued answer still brings pending_ down.
  return true;
}

void LinuxDisplayInhibitors::answered(int round, bool inhibited) {
  if (!running_ || round != round_) return;
  // Once an earlier source has found an inhibition, later replies cannot clear it.
  found_ |= inhibited;
  // One inhibition settles it; the other sources need not be awaited.
  if (--pending_ == 0 || found_) finish();
}

void LinuxDisplayInhibitors::finish() {
  // Both the deadline and answered() can reach this point, and the guard makes the second arrival
  // do nothing. On timeout, the sources still outstanding count as no.
  if (!running_) return;
  running_ = false;
  deadline_.stop();
  lastKnown_ = found_;
  // The list is moved out before any callback runs, so a callback that calls check() starts a
  // fresh round with its own list.
  auto waiters = std::move(waiters_);
  waiters_.clear();
  for (Waiter& waiter : waiters) {
    // A waiter whose context object has been destroyed is skipped; its QPointer is null by then.
    if (waiter.context) waiter.done(lastKnown_);
  }
}

}  // namespace tavolune
