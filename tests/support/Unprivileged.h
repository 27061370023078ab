#pragma once

// For tests of what file permissions refuse, which root is never refused:
// run as root (as CI is), the test is run again in a child process of this
// program as the user nobody, and that run's result is the test's.
//
//   TEST(Reader, UnreadableFileFails) {
//       if (!unprivileged::OrRunAgain())
//           return;
//       ... the test as an ordinary user would meet it
//   }
namespace unprivileged {

// True when this process is not root: go on with the test. As root, runs the
// current test alone in this executable as nobody (every group dropped),
// records a failure unless that run passed it (a skip there is a failure
// too), and returns false.
bool OrRunAgain();

} // namespace unprivileged
