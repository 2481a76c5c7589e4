#pragma once
// The note words of the player command table: a note to an online player, and accepting or
// refusing notes from everybody or from one player. Answers go to the player in style 2
// unless said.
class TCommandWords;
class TUser;

// "@쪽지" receiver text: the note goes at once to an online receiver; it is never stored.
void NoteSendCommand(TUser& user, const TCommandWords& words);
// "@쪽지수신" [name]: without a name notes are accepted again; with one, that player's
// refusal of this player's notes is taken back.
void NoteAcceptCommand(TUser& user, const TCommandWords& words);
// "@쪽지거부" [name]: without a name no note reaches the player; with one, a player who wrote
// to this player lately may send it no more notes.
void NoteRefuseCommand(TUser& user, const TCommandWords& words);
