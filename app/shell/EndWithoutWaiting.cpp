#include "app/shell/EndWithoutWaiting.hpp"

#include "app/render/ImagePipeline.hpp"

#include <QThreadPool>

#include <cstdio>
#include <cstdlib>

namespace tavolune {

EndWithoutWaiting::~EndWithoutWaiting() {
  // A thread that lent its place while it waits on a drawing is not one of
  // the pool's active threads, yet the pool waits for it: the drawings are
  // counted themselves.
  if (QThreadPool::globalInstance()->activeThreadCount() == 0 && ImageRequests::drawingsUnderWay() == 0) return;
  std::fflush(nullptr);
  std::_Exit(code);
}

}  // namespace tavolune
