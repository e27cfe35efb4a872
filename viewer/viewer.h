#pragma once
// The colour picture viewer: frames of 4000 bytes shown one at a time under "+", "-" and Esc.
#include <cstdint>
#include <string>

// One key: its character code, and its scan code when the character code is 0.
struct KeyCode {
  std::uint8_t Ch = 0;
  std::uint8_t Scan = 0;
};

// Size of a frame, and the record size the picture file is read with.
inline constexpr std::uint16_t FrameSize = 4000;

// The frame on the screen, counted from 0.
extern std::int16_t CurrentFrame;

// The picture file's path, as the start-up search found it.
extern std::string PictureName;

// Waits for one key; for an extended key the scan code is taken too.
void ReadKeyCode(KeyCode& key);

// Copies frame `n` of the picture to the screen and returns true; false, with the screen
// untouched, when the file holds no whole frame `n` (a negative `n` reads nothing).
bool ShowFrame(std::int16_t n);

void NextFrame();
void PreviousFrame();

// Shows frame 0, then steps through the frames until Esc.
void ViewLoop();
