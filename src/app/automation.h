#pragma once
// The automation driver (--automation): one command a line on standard input, one JSON
// line an answer on standard output, for end-to-end tests of the real program. Input is
// pushed into SDL's own event queue, so it takes exactly the path of real input. The
// commands are the rows of one table (automation.cpp): `help` lists them, and
// docs/controls.md describes each.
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
#include "platform/sdl/text_layout.h"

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
  // The fonts the renderer measures with: a label's drawn size (`px`) in the tree. None: no `px`.
  sdl::TextMeasurer* measurer = nullptr;
};

// A command of the driver as its help shows it.
struct AutomationCommand {
  std::string verb;
  std::string usage;  // its forms, " | " between them ("tap NAME | tap X Y")
  std::string does;
};

class Automation {
 public:
  // Every command, in the help's order.
  static std::vector<AutomationCommand> Commands();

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
  struct Row;
  static const std::vector<Row>& Rows();

  void ReadInput();
  // Runs the command's handler a frame; its row is found by the verb.
  Progress Advance(Command& c, const AutomationView& view);
  Progress Fail(Command& c, const std::string& why);
  // The handlers, a row's each.
  Progress Tree(Command& c, const AutomationView& view);
  Progress State(Command& c, const AutomationView& view);
  Progress Help(Command& c, const AutomationView& view);
  Progress Quit(Command& c, const AutomationView& view);
  Progress Shot(Command& c, const AutomationView& view);
  Progress Wait(Command& c, const AutomationView& view);
  Progress Until(Command& c, const AutomationView& view);
  Progress Key(Command& c, const AutomationView& view);
  Progress Wheel(Command& c, const AutomationView& view);
  Progress Text(Command& c, const AutomationView& view);
  Progress Pointer(Command& c, const AutomationView& view);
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
