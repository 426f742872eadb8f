#pragma once
// Ends the process at its own end, before the application object's
// destructor waits for the global pool, when work there is still under way
// (a stuck decode is stopped, but a job may not have returned yet); the
// process then ends with code without waiting for it. Made before the
// application's other objects, so that it goes last but for the
// application object: by then the desktop is shut down, the save written
// and the single-instance claim given up. GUI thread only.

namespace tavolune {

class EndWithoutWaiting {
 public:
  EndWithoutWaiting() = default;
  EndWithoutWaiting(const EndWithoutWaiting&) = delete;
  EndWithoutWaiting& operator=(const EndWithoutWaiting&) = delete;
  ~EndWithoutWaiting();

  int code = 0;
};

}  // namespace tavolune
