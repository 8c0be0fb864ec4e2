(function () {
  const today = document.getElementById("today");
  today.textContent = new Date().toLocaleDateString("fa-IR");
})();
