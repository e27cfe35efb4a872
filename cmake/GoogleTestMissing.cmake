# The test that stands in for the test suite when GoogleTest was not found: it fails and says
# what to install.
message(FATAL_ERROR
  "GoogleTest was not found, so no test was built. Install it (on Debian or Ubuntu: "
  "apt-get install libgtest-dev libgmock-dev tmux) and run make check again.")
