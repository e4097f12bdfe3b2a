#pragma once

// Whole numbers from 0 to 999 for the temporary key of a new ride. A port so that tests can choose them.
class RandomSource {
public:
    virtual ~RandomSource() = default;
    virtual int below1000() = 0;
};

class SystemRandom final : public RandomSource {
public:
    int below1000() override;
};
