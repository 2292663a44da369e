#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "framework/core/GSubject.h"

namespace {

using Log = std::vector<std::string>;

struct Watcher : GObserverT<> {
  Watcher(Log& log, std::string name) : log(log), name(std::move(name)) {}
  ~Watcher() override { log.push_back("~" + name); }
  void DoUpdate(GSubjectT<>* subject, int32_t code) override {
    log.push_back(name + ":" + std::to_string(code));
    if (action) action(subject, code);
  }
  Log& log;
  std::string name;
  std::function<void(GSubjectT<>*, int32_t)> action;
};

TEST(Subjects, PrioritiesOrderTheObserversAndEqualOnesKeepAttachmentOrder) {
  Log log;
  GSubjectT<> subject;
  Watcher first5(log, "first5"), zero(log, "zero"), second5(log, "second5"), high(log, "high");
  subject.Attach(&first5, 5);
  subject.Attach(&zero, 0);
  subject.Attach(&second5, 5);
  subject.Notify(11);
  EXPECT_EQ((Log{"first5:11", "second5:11", "zero:11"}), log);
  log.clear();
  subject.Attach(&high, 9);
  subject.Attach(&zero, 7);  // moves ahead of both 5s
  subject.Notify(12);
  EXPECT_EQ((Log{"high:12", "zero:12", "first5:12", "second5:12"}), log);
  EXPECT_EQ((std::vector<int32_t>{9, 7, 5, 5}),
            (std::vector<int32_t>(subject.Priorities().Data(), subject.Priorities().Data() + 4)));
}

TEST(Subjects, AttachingTwiceWithTheSamePriorityNotifiesOnce) {
  Log log;
  GSubjectT<> subject;
  Watcher w(log, "w");
  subject.Attach(&w, 3);
  subject.Attach(&w, 3);
  subject.Notify(13);
  EXPECT_EQ((Log{"w:13"}), log);
  EXPECT_EQ(1, w.Subjects().Count());
  EXPECT_EQ(1, subject.Observers().Count());
}

TEST(Subjects, DefaultUpdateForwardsAndSuspendedSubjectsAreSilent) {
  struct Plain : GObserverT<> {};
  GSubjectT<> subject;
  Plain plain;  // default DoUpdate does nothing
  Log log;
  Watcher w(log, "w");
  subject.Attach(&plain, 0);
  subject.Attach(&w, 0);
  subject.Suspend();
  subject.Notify(11);
  EXPECT_TRUE(log.empty());
  subject.Resume();
  subject.Notify(11);
  EXPECT_EQ((Log{"w:11"}), log);
}

TEST(Subjects, ObserversDetachedDuringNotificationAreSkippedIfNotReached) {
  Log log;
  GSubjectT<> subject;
  Watcher a(log, "a"), b(log, "b"), c(log, "c");
  subject.Attach(&a, 0);
  subject.Attach(&b, 0);
  subject.Attach(&c, 0);
  a.action = [&](GSubjectT<>* s, int32_t code) {
    if (code == 1) s->Detach(&c);
  };
  b.action = [&](GSubjectT<>* s, int32_t code) {
    if (code == 1) s->Detach(&b);  // itself: c would be next, but c is gone
  };
  subject.Notify(1);
  subject.Notify(2);
  EXPECT_EQ((Log{"a:1", "b:1", "a:2"}), log);
  EXPECT_EQ(0, b.Subjects().Count());
  EXPECT_EQ(0, c.Subjects().Count());
}

TEST(Subjects, ObserverDestroyedDuringNotificationLetsTheOthersRun) {
  Log log;
  GSubjectT<> subject;
  auto* gone = new Watcher(log, "gone");
  Watcher next(log, "next");
  subject.Attach(gone, 1);
  subject.Attach(&next, 0);
  gone->action = [gone](GSubjectT<>*, int32_t) { delete gone; };
  subject.Notify(5);
  subject.Notify(6);
  EXPECT_EQ((Log{"gone:5", "~gone", "next:5", "next:6"}), log);
}

TEST(Subjects, DestroyingTheSubjectDuringNotificationEndsIt) {
  Log log;
  auto* subject = new GSubjectT<>;
  Watcher a(log, "a"), b(log, "b");
  subject->Attach(&a, 1);
  subject->Attach(&b, 0);
  a.action = [&](GSubjectT<>* s, int32_t) { delete s; };
  subject->Notify(7);  // must not touch the destroyed subject afterwards
  EXPECT_EQ((Log{"a:7"}), log);
  EXPECT_EQ(0, a.Subjects().Count());
  EXPECT_EQ(0, b.Subjects().Count());
}

TEST(Subjects, EitherSideMayGoFirst) {
  Log log;
  auto* subject1 = new GSubjectT<>;
  GSubjectT<> subject2;
  auto* w = new Watcher(log, "w");
  Watcher stays(log, "stays");
  subject1->Attach(w, 0);
  subject2.Attach(w, 0);
  subject1->Attach(&stays, 0);
  EXPECT_EQ(2, w->Subjects().Count());
  delete w;  // detaches from both subjects
  EXPECT_EQ(1, subject1->Observers().Count());
  EXPECT_EQ(0, subject2.Observers().Count());
  delete subject1;  // removes itself from the remaining observer
  EXPECT_EQ(0, stays.Subjects().Count());
}

TEST(Subjects, OwnedObjectsAreDeletedLastToFirstAfterTheObserversAreDetached) {
  Log log;
  auto* subject = new GSubjectT<>;
  auto* one = new Watcher(log, "one");
  auto* two = new Watcher(log, "two");
  subject->Attach(one, 0);  // an owned object may also observe the subject
  subject->Own(one);
  subject->Own(two);
  delete subject;
  EXPECT_EQ((Log{"~two", "~one"}), log);
}

}  // namespace
