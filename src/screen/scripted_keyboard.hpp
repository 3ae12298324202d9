// A keyboard for tests that types a fixed script of key texts. When the
// script has run dry, reading throws KeyScriptExhausted, so a test of a loop
// that never ends fails instead of hanging.
#pragma once

#include <deque>
#include <stdexcept>
#include <string>
#include <vector>

#include "screen/keyboard.hpp"

namespace vc::screen {

class KeyScriptExhausted : public std::logic_error {
  public:
    KeyScriptExhausted() : std::logic_error("the key script has run dry") {}
};

class ScriptedKeyboard : public Keyboard {
  public:
    // An empty text in the script is a read that finds no key waiting.
    explicit ScriptedKeyboard(std::vector<std::string> script = {})
        : script_(script.begin(), script.end()) {}

    void type(std::string key) { script_.push_back(std::move(key)); }

    std::string read_key() override {
        if (script_.empty()) throw KeyScriptExhausted();
        std::string key = std::move(script_.front());
        script_.pop_front();
        ++reads_;
        return key;
    }

    std::string next_key() override {
        std::string key;
        while (key.empty()) key = read_key();
        return key;
    }

    std::size_t remaining() const { return script_.size(); }
    // Entries of the script taken so far, empty reads included.
    std::size_t reads() const { return reads_; }

  private:
    std::deque<std::string> script_;
    std::size_t reads_ = 0;
};

}  // namespace vc::screen
