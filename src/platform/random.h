/*
 * Draws integers from a 64-bit Mersenne Twister, repeatable for a given seed.
 */
#pragma once
#include <cstdint>
#include <random>

#include "platform/services.h"

namespace pt {

class SeededRandom : public Random {
 public:
  explicit SeededRandom(uint64_t seed = std::random_device{}()) : gen_(seed) {}
  void Seed(uint64_t seed) { gen_.seed(seed); }
  int Range(int min, int max) override {
    // max is exclusive: Range(0, 3) gives 0 to 2.
    if (max <= min) return min;
    return std::uniform_int_distribution<int>(min, max - 1)(gen_);
  }

 private:
  std::mt19937_64 gen_;
};

}  // namespace pt
