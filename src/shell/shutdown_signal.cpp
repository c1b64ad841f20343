#include "shell/shutdown_signal.h"

#include <pthread.h>
#include <semaphore.h>
#include <signal.h>

#include <cerrno>

namespace kestrova::shell {

namespace {

volatile sig_atomic_t requested = 0;
sem_t arrived;

// Only what a signal handler may do: a flag and a semaphore post.
void on_shutdown_signal(int) {
  requested = 1;
  sem_post(&arrived);
}

sigset_t shutdown_signals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  return set;
}

}  // namespace

void catch_shutdown_signals() {
  sem_init(&arrived, 0, 0);
  struct sigaction action {};
  action.sa_handler = on_shutdown_signal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  const sigset_t set = shutdown_signals();
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

void wait_for_shutdown_signal() {
  // A signal held back while every one of our threads blocked it is handled
  // as soon as this thread opens to it.
  const sigset_t set = shutdown_signals();
  pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
  while (sem_wait(&arrived) != 0 && errno == EINTR) {
  }
}

bool shutdown_requested() { return requested != 0; }

}  // namespace kestrova::shell
