#pragma once
// The one code type of the machine: failure codes as the DOS machine reports them, in one list
// (DOS error numbers, the runtime's own read and write codes, critical device errors (150 + n)
// and the two memory codes). A program's exit code is of this type too; the system receives its
// low 8 bits.
#include <cstdint>

namespace host {

enum DosCode : std::uint16_t {
  NoError = 0,
  FileNotFound = 2,
  PathNotFound = 3,
  TooManyOpenFiles = 4,
  AccessDenied = 5,
  InvalidHandle = 6,
  SystemOutOfMemory = 8,  // a system call, the runtime or the layer could not have memory
  SeekError = 25,
  FileExists = 80,
  ShortRead = 100,
  DiskFull = 101,
  CriticalWriteProtected = 150,
  CriticalDriveNotReady = 152,
  CriticalWriteFault = 160,
  CriticalReadFault = 161,
  CriticalGeneralFailure = 162,
  BlockOutOfMemory = 203,  // AllocateBlock: the program's own request cannot be satisfied
};

}  // namespace host
