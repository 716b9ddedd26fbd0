#include "Unit1.h"

namespace quarn {

// The Load button: asks for files and compiles or loads them into the store.
void TForm1::LoadBtnClick() {}

// The Save button: copies the store to a file that the user chooses.
void TForm1::SaveBtnClick() {}

} // namespace quarn
