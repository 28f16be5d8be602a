"""The tour, hotspots and portals of the sample gallery, as keys of a scene's document."""


def _at(x, y, z):
    """A document's +Z is the viewer's -Z."""
    return {"x": x, "y": y, "z": -z}


def _stop(name, text, position, yaw):
    return {"name": name, "info": text, "position": _at(*position),
            "rotation": {"x": 0, "y": yaw, "z": 0}, "duration": 8000}


def _hotspot(title, text, position, colour, **keys):
    return {"title": title, "information": text, "position": _at(*position), "scale": 0.22,
            "color": colour, **keys}


def _portal(target, position, colour, **keys):
    return {"targetSceneId": target.id, "targetSceneName": target.name, "position": _at(*position),
            "scale": 0.8, "color": colour, **keys}


def guided(start, neighbour):
    """A round of the clearing, and a portal to the sample `neighbour` that asks first."""
    return {
        "waypoints": [
            _stop("The clearing", "The menu can carry you along this tour.", start, 0),
            _stop("Under the trees", "Hold the trigger to aim a teleport.", (-4, 1.6, -1), 50),
            _stop("Above the crowns", "The left stick flies where you look.", (0, 5.5, -4), 0),
            _stop("Looking back", "The right stick turns you, and lifts you.", (4, 1.6, -2), 110),
        ],
        "hotspots": [
            _hotspot("Welcome", "This is a hotspot. The yellow one takes you up into the air.\n"
                     f"The large blue disc is a portal to {neighbour.name}.", (-1.2, 1.5, -1), "#ff815c"),
            _hotspot("The view from above", "Press the next-stop button to come down again.",
                     (0, 2.4, -3), "#ffd23d", teleportWaypoint=2),
        ],
        "portals": [_portal(neighbour, (2, 1.5, -2.5), "#4da6ff")],
    }


def way_back(neighbour):
    """A portal to the sample `neighbour` that is walked into."""
    return {
        "hotspots": [_hotspot("The way back", "Fly or teleport into the large pink disc, and you are "
                              f"in {neighbour.name} again.", (-1.2, 1.5, -1), "#ff815c")],
        "portals": [_portal(neighbour, (2, 1.5, -2.5), "#f27fb0", activationMode="proximity",
                            proximityDistance=1)],
    }
