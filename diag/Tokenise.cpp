#include "diag/Tokenise.h"

namespace {

const std::string kSeparators = std::string(" \a\b\t\v\f\r");

enum class State { Between, Word, Double, Single, Ended };

}

void tokenise(const std::string& line, std::vector<std::string>& tokens)
{
    State state = State::Between;
    std::string token;
    for (char c : line) {
        if (state == State::Ended)
            break;
        if (c == '\n') {
            if (state == State::Word)
                tokens.push_back(token);
            state = State::Ended;
            continue;
        }
        const bool dq = c == '"';
        const bool sq = c == '\'';
        const bool sep = !dq && !sq && kSeparators.find(c) != std::string::npos;
        switch (state) {
        case State::Between:
            if (sep)
                break;
            token.clear();
            if (dq)
                state = State::Double;
            else if (sq)
                state = State::Single;
            else {
                token += c;
                state = State::Word;
            }
            break;
        case State::Word:
            if (sep || dq || sq) {
                tokens.push_back(token);
                token.clear();
                state = sep ? State::Between : dq ? State::Double : State::Single;
            } else {
                token += c;
            }
            break;
        case State::Double:
        case State::Single:
            if ((state == State::Double && dq) || (state == State::Single && sq)) {
                tokens.push_back(token);
                token.clear();
                state = State::Between;
            } else {
                token += c;
            }
            break;
        case State::Ended:
            break;
        }
    }
    if (state == State::Word)
        tokens.push_back(token);
}
