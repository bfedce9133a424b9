// The imports through which the page's player suspends its run (see page_player.cpp).
mergeInto(LibraryManager.library, {
  // Unwinds the run and keeps the way back in Module.resumeRun, which the page calls at
  // an animation frame once the clock has moved on.
  retraceSuspendRun__deps: ['$Asyncify'],
  retraceSuspendRun__sig: 'v',
  retraceSuspendRun: function() {
    Asyncify.handleSleep(function(wakeUp) {
      Module['resumeRun'] = wakeUp;
    });
  },
  // The run is over (DOS exit, a stopped or rebooted PC): unwinds it for good. The PC and
  // its screen stay as they are for the page to show.
  retraceLeaveRun__deps: ['$Asyncify'],
  retraceLeaveRun__sig: 'v',
  retraceLeaveRun: function() {
    Asyncify.handleSleep(function() {
      Module['resumeRun'] = null;
    });
  },
});
