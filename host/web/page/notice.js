// The notice and the error box: what the page tells the player beside the
// screen, never on it. The notice keeps its last lines until the player
// closes it; the error box says why the program could not run or stopped.

// A line for the player beside the screen (never on it): storage trouble,
// what the program writes to standard error, the tables loaded. Returns
// the line, which untell takes back.
function tell(text, extra) {
  const box = $('notice');
  const line = document.createElement('div');
  line.textContent = text;
  if (extra) line.appendChild(extra);
  box.appendChild(line);
  while (box.children.length > 8) box.removeChild(box.children[1]);
  box.style.display = 'block';
  return line;
}

// Takes a line back; the notice goes once it has no line left.
function untell(line) {
  const box = $('notice');
  if (line.parentNode === box) box.removeChild(line);
  if (box.children.length <= 1) box.style.display = 'none';
}

function showError(text) {
  const box = $('error');
  box.textContent = text;
  box.style.display = 'block';
}

// The close button empties the notice and hides it.
function startNotice() {
  $('notice-close').addEventListener('click', () => {
    const box = $('notice');
    while (box.children.length > 1) box.removeChild(box.lastChild);
    box.style.display = 'none';
    focusScreen();
  });
  // Every other button of the notice (Remove it, Load it, ...) has done
  // its work once its click is handled: the screen takes the keys again.
  $('notice').addEventListener('click', e => {
    if (e.target instanceof HTMLButtonElement && e.target.id !== 'notice-close') focusScreen();
  });
}
