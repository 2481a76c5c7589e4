#include "player/uLetter.h"

TLetterManager* LetterManager = nullptr;
