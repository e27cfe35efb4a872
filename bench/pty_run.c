/* Runs a command on a terminal of its own, an 80x25 pseudo-terminal that is its controlling
 * terminal and its standard input and output, and copies what the command shows there to
 * standard output. The harness waits for nothing but the command: every read of the terminal
 * blocks until bytes come or the command has closed it, so its cost is the same for every
 * command, however much or little the command shows.
 *
 *   pty_run COMMAND [ARGUMENT...]      (exits with the command's exit code, 128 + N on signal N)
 */
#define _XOPEN_SOURCE 600
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

static int WriteAll(int fd, const char* bytes, size_t count) {
  while (count > 0) {
    ssize_t written = write(fd, bytes, count);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return -1;
    bytes += written;
    count -= (size_t)written;
  }
  return 0;
}

/* In the child: the terminal becomes the session's controlling terminal and descriptors 0-2. */
static void RunOnTerminal(const char* terminalName, char** command) {
  setsid();
  int terminal = open(terminalName, O_RDWR);
  if (terminal < 0) _exit(126);
  ioctl(terminal, TIOCSCTTY, 0);
  struct winsize size = {25, 80, 0, 0};
  ioctl(terminal, TIOCSWINSZ, &size);
  for (int fd = 0; fd <= 2; ++fd) dup2(terminal, fd);
  if (terminal > 2) close(terminal);
  execvp(command[0], command);
  _exit(127);
}

int main(int argc, char** argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: %s COMMAND [ARGUMENT...]\n", argv[0]);
    return 2;
  }
  int master = posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
    perror("posix_openpt");
    return 1;
  }
  const char* terminalName = ptsname(master);
  pid_t child = fork();
  if (child < 0) {
    perror("fork");
    return 1;
  }
  if (child == 0) {
    close(master);
    RunOnTerminal(terminalName, argv + 1);
  }
  /* The read fails with EIO once the command and its children have closed the terminal. */
  char bytes[65536];
  for (;;) {
    ssize_t got = read(master, bytes, sizeof bytes);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    if (WriteAll(STDOUT_FILENO, bytes, (size_t)got) != 0) break;
  }
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
