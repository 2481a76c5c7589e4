#pragma once
// The quiz a game master sets up and runs: a question, its answer and the prize for the
// first player who gives it.
#include <cstdint>
#include <string>
#include <string_view>

class TQuizSystem {
public:
    void SetQuestion(std::string_view text) { question_ = text; }
    void SetAnswer(std::string_view text) { answer_ = text; }
    void SetPrize(std::string_view itemName, int32_t count) {
        prizeName_ = itemName;
        prizeCount_ = count;
    }
    void SetRunning(bool running) { running_ = running; }

    bool IsRunning() const { return running_; }
    const std::string& Question() const { return question_; }
    const std::string& Answer() const { return answer_; }
    const std::string& PrizeName() const { return prizeName_; }
    int32_t PrizeCount() const { return prizeCount_; }

    // The overview for the game master: a title line, then question, answer, prize and count,
    // each line ended by CR, and one zero byte after the last.
    std::string GetQuizText() const;

private:
    bool running_ = false;
    std::string question_;
    std::string answer_;
    std::string prizeName_;
    int32_t prizeCount_ = 0;
};
