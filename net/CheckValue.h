#pragma once

// The check value sent with a score: a mix of the score and the name's length, computed the same
// way by the game and by the highscore service. It only stops casual tampering with the query (a
// hand-edited score is refused); anybody who reads this function can forge it, and nothing here
// tries to stop a determined player.
int CheckValue(int score, int nameLength);
