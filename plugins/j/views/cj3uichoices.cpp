// The view's slots for the user's choices: time frame, tab, plot options,
// totaliser and units.
#include "cj3ui.h"

void cJ3ui::onCH0unitChange(int) {}
void cJ3ui::onCH0unitChangeProc(int) {}
void cJ3ui::onPunitChange(int) {}
void cJ3ui::onPunitChangeProc(int) {}
void cJ3ui::onTunitChange(int) {}
void cJ3ui::onShowTotalizer(bool) {}
void cJ3ui::onResetTotalizer() {}
void cJ3ui::onCH0showAlarmON(bool) {}
void cJ3ui::onCH0showAlarmOFF(bool) {}
void cJ3ui::onCH0showMinMax(bool) {}
void cJ3ui::onTshowMinMax(bool) {}
void cJ3ui::onPshowMinMax(bool) {}
void cJ3ui::onPshowP1(bool) {}
void cJ3ui::onPshowP2(bool) {}
void cJ3ui::onDPshowAlarmON(bool) {}
void cJ3ui::onDPshowAlarmOFF(bool) {}
void cJ3ui::onDPshowMinMax(bool) {}
void cJ3ui::onTimeFrameIndexChanged(int) {}
void cJ3ui::onTabChanged(int) {}
