/*
 * Runs a function on a fresh pthread whose stack is kStartupStackBytes and blocks until it ends.
 * Whatever the function throws is caught on that thread, carried back through Job and rethrown on
 * the caller's thread.
 */
#include "app/big_stack.h"

#include <pthread.h>

#include <exception>

#include "utils/errors.h"

namespace kestrova::app {

namespace {

struct Job {
  const std::function<void()>* work;
  std::exception_ptr failure;
};

void* run_job(void* arg) {
  auto* job = static_cast<Job*>(arg);
  // Every exception is caught, because none may leave the thread function.
  try {
    (*job->work)();
  } catch (...) {
    job->failure = std::current_exception();
  }
  return nullptr;
}

}  // namespace

void run_on_startup_thread(const std::function<void()>& work) {
  // job lives on the caller's stack. That holds because the caller joins before returning.
  Job job{&work, nullptr};
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, kStartupStackBytes);
  pthread_t thread;
  const int rc = pthread_create(&thread, &attr, run_job, &job);
  pthread_attr_destroy(&attr);
  // pthread_create returns its error number rather than setting errno, so rc itself goes into the
  // message.
  if (rc != 0) throw Error(std::string("cannot start the start-up thread: ") + os_error_text(rc));
  pthread_join(thread, nullptr);
  // The join above makes the write to job.failure visible here.
  if (job.failure) std::rethrow_exception(job.failure);
}

}  // namespace kestrova::app
