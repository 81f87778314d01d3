#pragma once
// The automation driver (--automation): one command a line on standard input, one JSON
// line an answer on standard output, for end-to-end tests of the real program. Input is
// pushed into SDL's own event queue, so it takes exactly the path of real input.
//
//   tree                          every shown element: name, path, kind, text, rect, input
//   tap NAME | tap X Y            mouse press and release (window pixels)
//   drag X1 Y1 X2 Y2 [STEPS]      mouse drag, one motion a frame; NAME1 NAME2 works too
//   touch tap ... | touch drag ...  the same with a finger
//   key NAME                      a key press, SDL's key names (Escape, Return, AC Back)
//   text UTF8                     typed text (the rest of the line)
//   wait SECONDS                  game time
//   until NAME shown|hidden [TIMEOUT]  default 10 s of game time
//   state                         the live controllers' own state (Component::ReportState)
//   shot PATH                     PNG of the next frame drawn
//   quit
//
// Reading never blocks the frame loop: the input is polled once a frame. The end of the
// input quits once the commands read are done.
#include <SDL.h>

#include <cstdio>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "platform/engine.h"
#include "platform/letterbox.h"

namespace pt::app {

// Typed text in pieces of at most maxBytes (SDL's text events hold 31), each cut between
// characters.
std::vector<std::string> TextEventPieces(const std::string& text, size_t maxBytes);

// What the driver sees of the program in a frame.
struct AutomationView {
  Engine& engine;
  SDL_Window* window;
  Letterbox lb;
  Vec2 pixelsPerPoint;
  std::function<bool(const std::string& path, std::string& error)> saveShot;
};

class Automation {
 public:
  // Takes each answer, one JSON text without the line's end.
  using AnswerSink = std::function<void(const std::string& json)>;

  // Reads commands from the file descriptor `in` (made non-blocking) and answers on out,
  // a line each.
  Automation(int in, std::FILE* out);
  // Commands come by Submit only (a host without a standard input: the browser page).
  explicit Automation(AnswerSink answers);
  // Queues one command line, as if it had arrived on the input.
  void Submit(const std::string& line);
  void SetAnswerSink(AnswerSink answers) { answers_ = std::move(answers); }

  // Before the frame's events: takes the lines that have arrived and moves the current
  // command on, pushing its SDL events.
  void BeforeEvents(const AutomationView& view);
  // After drawing, before the present: screenshots asked for.
  void AfterDraw(const AutomationView& view);
  // True once `quit` was answered, or the input ended and every command is done.
  bool quitRequested() const { return quit_; }
  // True while a command is under way or waiting (the frame loop should not sleep long).
  bool busy() const { return !queue_.empty(); }
  // True when a screenshot is asked for: the next frame must be drawn.
  bool shotDue() const { return shotDue_; }
  // True when input has arrived that has not been read yet.
  bool InputReady() const;

 private:
  struct Command {
    std::string line;
    std::vector<std::string> args;  // args[0] is the verb
    int step = 0;  // -1: answered after the frame's draw
    double startTime = 0;
    // Pointer gestures: the points in window pixels, the finger (0: the mouse) and the
    // element the press lands on.
    std::vector<Vec2> path;
    int finger = 0;
    std::string pressed;
  };
  enum class Progress { Going, Done };

  void ReadInput();
  Progress Advance(Command& c, const AutomationView& view);
  void Answer(const Command& c, bool ok, const std::string& fields);

  int in_ = -1;  // -1: no input to read
  AnswerSink answers_;
  std::string pending_;  // bytes read past the last full line
  std::deque<Command> queue_;
  bool inputEnded_ = false;
  bool quit_ = false;
  bool shotDue_ = false;
  int nextFinger_ = 1;
};

}  // namespace pt::app
