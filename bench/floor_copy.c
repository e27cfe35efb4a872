/* The practical floor for the converter's copy: the same text as griscopy makes (every source
 * byte, CR LF after every 80th), by a tight loop with no progress, no layer and no checks beyond
 * the system calls' results. It reads the source in 64 KiB blocks and writes each block's rows,
 * each with its CR LF, in one write.
 *
 *   floor_copy DESTINATION SOURCE      (the text is appended to DESTINATION, created when missing)
 */
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

enum { BlockSize = 64 * 1024, RowLength = 80 };

static unsigned char In[BlockSize];
/* A block makes at most one line end per 80 bytes, plus one for a row begun in the block before. */
static unsigned char Out[BlockSize + 2 * (BlockSize / RowLength + 1)];

static int WriteAll(int fd, const unsigned char* bytes, size_t count) {
  while (count > 0) {
    ssize_t written = write(fd, bytes, count);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return -1;
    bytes += written;
    count -= (size_t)written;
  }
  return 0;
}

int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: %s DESTINATION SOURCE\n", argv[0]);
    return 2;
  }
  int out = open(argv[1], O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
  int in = open(argv[2], O_RDONLY | O_CLOEXEC);
  if (out < 0 || in < 0) {
    perror("open");
    return 1;
  }
  size_t column = 0; /* bytes of the current row written so far */
  for (;;) {
    ssize_t got = read(in, In, sizeof In);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      perror("read");
      return 1;
    }
    if (got == 0) break;
    size_t at = 0, used = 0;
    while (at < (size_t)got) {
      size_t take = RowLength - column;
      if (take > (size_t)got - at) take = (size_t)got - at;
      memcpy(Out + used, In + at, take);
      used += take;
      at += take;
      column += take;
      if (column == RowLength) {
        Out[used++] = '\r';
        Out[used++] = '\n';
        column = 0;
      }
    }
    if (WriteAll(out, Out, used) != 0) {
      perror("write");
      return 1;
    }
  }
  return close(out) == 0 && close(in) == 0 ? 0 : 1;
}
